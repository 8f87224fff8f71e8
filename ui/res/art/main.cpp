// messenger-art: draws the program's bitmaps at build time.
//   messenger-art <logo-dir> <menu-icon-dir> <built-in-dir>
// <logo-dir> receives the two logos packed into the resource container,
// <menu-icon-dir> the 16 x 16 menu icons read beside the program, and
// <built-in-dir> the pictures compiled into the program (window icon,
// balance-pane logo). Magenta (0xFF00FF) is the transparent colour.

#include "ui/res/art/Canvas.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <string>

namespace {

using art::Canvas;

constexpr uint32_t kKey = 0xFF00FF;
constexpr uint32_t kInk = 0x1F3A68;
constexpr uint32_t kBlue = 0x2F6FD0;
constexpr uint32_t kPaper = 0xFFFFFF;
constexpr uint32_t kOrange = 0xFF7F00;
constexpr uint32_t kRed = 0xD02828;
constexpr uint32_t kGreen = 0x2E9E3E;
constexpr uint32_t kGold = 0xF0B818;

// A speech bubble with a tail at the lower left and three text lines.
void Bubble(Canvas& c, int x, int y, int w, int h, uint32_t body, uint32_t lines)
{
    // The corner radius is a quarter of the height: for h = 44, r = 11. Two crossing rectangles
    // fill the body, and the four circles round its corners.
    const int r = h / 4;
    c.FillRect(x + r, y, w - 2 * r, h, body);
    c.FillRect(x, y + r, w, h - 2 * r, body);
    // Circle centres sit r pixels in from each corner, the right and lower ones one pixel further
    // in, so each circle ends on the last column or row.
    for (auto [cx, cy] : {std::pair{x + r, y + r}, {x + w - r - 1, y + r},
                          {x + r, y + h - r - 1}, {x + w - r - 1, y + h - r - 1}})
        c.FillEllipse(cx, cy, r, r, body);
    // The tail is a triangle whose top edge lies two pixels inside the body's bottom and whose
    // point drops h / 3 below it, to the left of where it starts.
    c.FillPolygon({{x + w / 5, y + h - 2}, {x + w / 5 + h / 3, y + h - 2}, {x + w / 8, y + h + h / 3}},
                  body);
    // For h = 44 the three lines lie at y + 10, y + 21 and y + 32, each max(1, 44 / 12) = 3 pixels
    // thick; the last one is shorter, half the width.
    const int step = h / 4;
    for (int i = 1; i <= 3; ++i)
        c.FillRect(x + w / 6, y + i * step - 1, (i == 3 ? w / 2 : w * 2 / 3), std::max(1, h / 12),
                   lines);
}

Canvas MainLogo()
{
    const std::string title = "KOLVE SMS";
    const int scale = 4;
    // The canvas holds the bubble's 84-pixel margin, the title and 12 pixels more: nine characters
    // at scale 4 make 9 × 24 − 4 = 212, so the logo is 308 wide.
    const int textW = Canvas::TextWidth(title, scale);
    Canvas c(84 + textW + 12, 76, kKey);
    Bubble(c, 6, 8, 64, 44, kBlue, kPaper);
    c.Text(84, 14, title, kInk, scale);
    // The second line is right-aligned under the title: its scale-2 width of 70 is taken from the
    // title's right edge, which places it at x = 226.
    c.Text(84 + textW - Canvas::TextWidth("SENDER", 2), 50, "SENDER", kOrange, 2);
    return c;
}

Canvas MenuLogo()
{
    // The menu bar draws the logo 52 pixels into a place only 40 wider than
    // the logo: its last 14 pixels are the orange margin that gets covered.
    const std::string text = "QUELVIX";
    // Seven characters at scale 2 are 82 wide; 30 more cover the text's start at 25 and five
    // pixels after it, and 14 the covered margin, for 126 in all.
    Canvas c(Canvas::TextWidth(text, 2) + 30 + 14, 18, kOrange);
    Bubble(c, 3, 3, 16, 10, kPaper, kOrange);
    c.Text(25, 2, text, kPaper, 2);
    return c;
}

Canvas AppIcon()
{
    // The bubble's tail reaches y = 2 + 22 + 7 = 31, the last row of the 32-pixel icon.
    Canvas c(32, 32, kKey);
    Bubble(c, 1, 2, 30, 22, kBlue, kPaper);
    return c;
}

Canvas BalanceLogo()
{
    Canvas c(16, 14, kKey);
    c.FillEllipse(7, 6, 6, 6, kGold);
    // A smaller, lighter disc over the first leaves a two-pixel rim, and the line marks the face.
    c.FillEllipse(7, 6, 4, 4, 0xF8D858);
    c.Line(7, 3, 7, 9, 0xA07810);
    return c;
}

// Small pictures the menu icons are made of.
void Page(Canvas& c, int x, int y)
{
    c.FillRect(x, y, 9, 12, kPaper);
    c.Frame(x, y, 9, 12, kInk);
    for (int i = 0; i < 3; ++i)
        c.FillRect(x + 2, y + 3 + 2 * i, 5, 1, 0x8090A8);
}

void Person(Canvas& c, int x, int y, uint32_t colour)
{
    c.FillEllipse(x + 4, y + 3, 3, 3, 0xF0C8A0);
    c.FillEllipse(x + 4, y + 11, 5, 4, colour);
    // The key-coloured rectangle cuts the body ellipse off at y + 12. It also erases anything
    // drawn earlier beneath it, so a Person drawn later can clear part of one drawn before.
    c.FillRect(x - 1, y + 12, 11, 4, kKey);
}

void Arrow(Canvas& c, int x0, int x1, int y, uint32_t colour)
{
    c.Line(x0, y, x1, y, colour, 2);
    // d points back from the tip, so the head's base lies three pixels behind x1 and its point two
    // pixels beyond it, whichever way the arrow runs.
    const int d = x1 > x0 ? -3 : 3;
    c.FillPolygon({{x1 + (x1 > x0 ? 2 : -2), y}, {x1 + d, y - 4}, {x1 + d, y + 4}}, colour);
}

void Plus(Canvas& c, int x, int y)
{
    // A 6 × 6 plus whose bars are two pixels thick, crossing at offsets 2 and 3.
    c.FillRect(x, y + 2, 6, 2, kGreen);
    c.FillRect(x + 2, y, 2, 6, kGreen);
}

void Cross(Canvas& c, int x, int y, int size, uint32_t colour)
{
    c.Line(x, y, x + size, y + size, colour, 2);
    c.Line(x + size, y, x, y + size, colour, 2);
}

void Swatch(Canvas& c, uint32_t colour)
{
    c.FillRect(2, 2, 12, 12, colour);
    c.Frame(2, 2, 12, 12, kInk);
}

void Plane(Canvas& c)
{
    // The plane is one triangle with a paper-coloured fold line running from inside it to its tip.
    c.FillPolygon({{1, 7}, {15, 1}, {10, 14}}, kBlue);
    c.Line(6, 9, 15, 1, kPaper);
}

void Tag(Canvas& c)
{
    c.FillPolygon({{1, 8}, {6, 3}, {15, 3}, {15, 13}, {6, 13}}, kGold);
    c.FillEllipse(6, 8, 1, 1, kPaper);
}

const std::map<std::string, std::function<void(Canvas&)>>& MenuIcons()
{
    // The keys become the icon file names, and the strip builders look images up by them with
    // at(), which throws for a missing name.
    static const std::map<std::string, std::function<void(Canvas&)>> icons = {
        {"clearcontacts", [](Canvas& c) { Person(c, 1, 0, kBlue); Cross(c, 9, 8, 6, kRed); }},
        {"delete", [](Canvas& c) { Cross(c, 2, 2, 11, kRed); }},
        {"duplicate", [](Canvas& c) { Page(c, 1, 1); Page(c, 6, 4); }},
        {"edit", [](Canvas& c) { Page(c, 1, 2); c.Line(6, 13, 14, 3, kGold, 2); c.Set(5, 14, kInk); }},
        {"export", [](Canvas& c) { Page(c, 0, 2); Arrow(c, 5, 13, 8, kGreen); }},
        {"forward", [](Canvas& c) { Arrow(c, 2, 12, 8, kBlue); }},
        {"import", [](Canvas& c) { Page(c, 7, 2); Arrow(c, 15, 4, 8, kGreen); }},
        {"includeingroup", [](Canvas& c) { Person(c, 0, 0, kBlue); Person(c, 5, 1, kGreen); Plus(c, 10, 0); }},
        {"move2draft", [](Canvas& c) { Page(c, 6, 2); Arrow(c, 0, 6, 12, kBlue); }},
        {"newcontact", [](Canvas& c) { Person(c, 1, 0, kBlue); Plus(c, 10, 0); }},
        {"newgroup", [](Canvas& c) { Person(c, 0, 1, kBlue); Person(c, 6, 1, kOrange); Plus(c, 10, 0); }},
        {"newsms", [](Canvas& c) { Bubble(c, 1, 3, 12, 8, kBlue, kPaper); Plus(c, 10, 0); }},
        {"newtemplate", [](Canvas& c) { Page(c, 1, 2); Plus(c, 10, 0); }},
        {"resend", [](Canvas& c) { Plane(c); Arrow(c, 9, 2, 13, kGreen); }},
        {"restore", [](Canvas& c) { Page(c, 3, 3); c.Line(7, 2, 7, 10, kGreen, 2);
                                    c.FillPolygon({{7, 0}, {3, 5}, {12, 5}}, kGreen); }},
        {"send", [](Canvas& c) { Plane(c); }},
        {"yellow", [](Canvas& c) { Swatch(c, 0xF0E020); }},
        {"red", [](Canvas& c) { Swatch(c, 0xE02020); }},
        {"green", [](Canvas& c) { Swatch(c, 0x20B040); }},
        {"cyan", [](Canvas& c) { Swatch(c, 0x20D0E0); }},
        {"purple", [](Canvas& c) { Swatch(c, 0x8030B0); }},
        {"magenta", [](Canvas& c) { Swatch(c, 0xE020D0); }},
        {"ungroup", [](Canvas& c) { Person(c, 0, 0, kBlue); Person(c, 5, 1, kGreen);
                                    c.FillRect(9, 2, 6, 2, kRed); }},
        {"tag", [](Canvas& c) { Tag(c); }},
        {"newtag", [](Canvas& c) { Tag(c); Plus(c, 10, 0); }},
        {"paste", [](Canvas& c) { c.FillRect(2, 2, 11, 13, 0xB08050); Page(c, 5, 4);
                                  c.FillRect(5, 1, 5, 3, kInk); }},
        {"cut", [](Canvas& c) { c.Line(4, 1, 11, 10, kInk); c.Line(11, 1, 4, 10, kInk);
                                c.FillEllipse(4, 12, 2, 2, kRed); c.FillEllipse(11, 12, 2, 2, kRed); }},
        {"table", [](Canvas& c) { c.FillRect(1, 2, 14, 12, kPaper); c.Frame(1, 2, 14, 12, kInk);
                                  for (int i = 1; i < 3; ++i) c.FillRect(1, 2 + 4 * i, 14, 1, kInk);
                                  c.FillRect(6, 2, 1, 12, kInk); c.FillRect(1, 2, 14, 4, kBlue); }},
        {"pb", [](Canvas& c) { c.FillRect(3, 1, 11, 14, kBlue); c.FillRect(2, 1, 2, 14, kInk);
                               Person(c, 5, 3, kPaper); }},
        {"reply", [](Canvas& c) { Arrow(c, 13, 3, 8, kBlue); }},
    };
    return icons;
}

// A strip of 16 x 16 images side by side, drawn by offsetting each picture.
class Strip {
public:
    // The strip is one row of 16-pixel places, all starting as the key colour.
    explicit Strip(int count) : canvas_(16 * count, 16, kKey) {}
    // Draws one image into a cell of its own, then copies it to its place.
    void Put(int index, const std::function<void(Canvas&)>& draw)
    {
        // Drawing into a separate 16 × 16 cell clips each picture to its own place, so a shape
        // running past 15 cannot spill into a neighbour, and every picture can use coordinates
        // from 0.
        Canvas cell(16, 16, kKey);
        draw(cell);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                canvas_.Set(16 * index + x, y, cell.At(x, y));
    }
    const Canvas& Picture() const { return canvas_; }

private:
    Canvas canvas_;
};

void Folder(Canvas& c, uint32_t colour)
{
    c.FillRect(1, 3, 6, 2, colour);
    c.FillRect(1, 5, 14, 9, colour);
    c.Frame(1, 5, 14, 9, kInk);
}

void Clock(Canvas& c, uint32_t face)
{
    c.FillEllipse(8, 8, 7, 7, kInk);
    c.FillEllipse(8, 8, 6, 6, face);
    c.Line(8, 8, 8, 4, kInk);
    c.Line(8, 8, 11, 8, kInk);
}

void Plug(Canvas& c, uint32_t colour, bool joined)
{
    // Apart, each half is three pixels shorter and its prongs sit three pixels further from the
    // middle; joined, the pins at 7 and 8 bridge the two halves.
    const int gap = joined ? 0 : 3;
    c.FillRect(1, 6, 5 - gap, 4, colour);
    c.FillRect(5 - gap, 5, 2, 6, kInk);
    c.FillRect(9 + gap, 5, 2, 6, kInk);
    c.FillRect(11 + gap, 6, 5 - gap, 4, colour);
    c.FillRect(7 - gap, 6, 2, 1, kInk);
    c.FillRect(7 - gap, 9, 2, 1, kInk);
}

// The toolbar's strip: Go Online, Send/Receive, New Message, New Contact,
// New Group, New Template, Import Contacts, two unused places, Go Offline.
Strip ToolbarStrip()
{
    // Places 7 and 8 are never drawn and keep the key colour.
    Strip s(10);
    const auto& icons = MenuIcons();
    s.Put(0, [](Canvas& c) { Plug(c, kGreen, false); });
    s.Put(1, [](Canvas& c) { Arrow(c, 2, 13, 4, kGreen); Arrow(c, 13, 2, 11, kBlue); });
    s.Put(2, icons.at("newsms"));
    s.Put(3, icons.at("newcontact"));
    s.Put(4, icons.at("newgroup"));
    s.Put(5, icons.at("newtemplate"));
    s.Put(6, icons.at("import"));
    s.Put(9, [](Canvas& c) { Plug(c, kRed, true); });
    return s;
}

// The folder tree's strip: the eleven folder kinds, the six group colours,
// then the Schedule folder while the service is stopped.
Strip TreeStrip()
{
    Strip s(18);
    const auto& icons = MenuIcons();
    s.Put(0, [](Canvas& c) { Bubble(c, 1, 2, 14, 9, kBlue, kPaper); });
    s.Put(1, [](Canvas& c) { Folder(c, kGold); Arrow(c, 13, 5, 9, kGreen); });
    s.Put(2, [](Canvas& c) { Folder(c, kGold); Arrow(c, 4, 12, 9, kBlue); });
    s.Put(3, [](Canvas& c) { Page(c, 3, 2); });
    s.Put(4, icons.at("edit"));
    s.Put(5, [](Canvas& c) { Folder(c, kGold); Plane(c); });
    s.Put(6, [](Canvas& c) { c.FillRect(4, 4, 8, 11, 0x9098A8); c.FillRect(3, 2, 10, 2, kInk);
                             for (int x = 6; x < 11; x += 2) c.FillRect(x, 6, 1, 7, kInk); });
    s.Put(7, [](Canvas& c) { Clock(c, 0xB8F0B8); });
    s.Put(8, icons.at("pb"));
    s.Put(9, [](Canvas& c) { Person(c, 3, 0, kBlue); });
    s.Put(10, [](Canvas& c) { Person(c, 0, 0, kBlue); Person(c, 6, 1, kOrange); });
    // The six swatches take places 11 to 16 in this order.
    const char* colours[] = {"yellow", "red", "green", "cyan", "purple", "magenta"};
    for (int i = 0; i < 6; ++i)
        s.Put(11 + i, icons.at(colours[i]));
    s.Put(17, [](Canvas& c) { Clock(c, 0xD0D0D0); Cross(c, 9, 9, 5, kRed); });
    return s;
}

// The folder list's toolbar strip: each image at the place the folders'
// buttons name; places no button uses stay transparent.
Strip ListToolbarStrip()
{
    // Places 7, 11, 12, 16 to 21 and 23 to 28 get no image.
    static const std::pair<int, const char*> kPlaces[] = {
        {0, "clearcontacts"}, {1, "delete"},   {2, "duplicate"},  {3, "edit"},        {4, "export"},
        {5, "forward"},       {6, "import"},   {8, "move2draft"}, {9, "newcontact"},  {10, "includeingroup"},
        {13, "resend"},       {14, "restore"}, {15, "newsms"},    {22, "ungroup"},    {29, "reply"},
    };
    Strip s(30);
    for (const auto& [place, name] : kPlaces)
        s.Put(place, MenuIcons().at(name));
    return s;
}

bool Write(const std::filesystem::path& file, const Canvas& canvas)
{
    // If the file cannot be opened the stream has already failed, so the write does nothing and
    // the check below reports it.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    const std::string bytes = canvas.ToBmp();
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out)
        std::cerr << "messenger-art: cannot write " << file << "\n";
    return bool(out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: messenger-art <logo-dir> <menu-icon-dir> <built-in-dir>\n";
        return 2;
    }
    const std::filesystem::path logos = argv[1], icons = argv[2], builtIn = argv[3];
    // Directory errors go into ec and are not checked; a directory that could not be made shows up
    // as a failed Write.
    std::error_code ec;
    for (const auto& dir : {logos, icons, builtIn})
        std::filesystem::create_directories(dir, ec);

    // && stops at the first failed write, so later pictures are neither drawn nor written.
    bool ok = Write(logos / "main_logo.bmp", MainLogo()) && Write(logos / "menu_logo.bmp", MenuLogo()) &&
              Write(builtIn / "app_icon.bmp", AppIcon()) &&
              Write(builtIn / "balance_logo.bmp", BalanceLogo()) &&
              Write(builtIn / "toolbar.bmp", ToolbarStrip().Picture()) &&
              Write(builtIn / "tree.bmp", TreeStrip().Picture());
    ok = ok && Write(builtIn / "list_toolbar.bmp", ListToolbarStrip().Picture());
    for (const auto& [name, draw] : MenuIcons()) {
        Canvas c(16, 16, kKey);
        draw(c);
        // After any failure the remaining icons are skipped the same way; each icon file is named
        // after its key in MenuIcons.
        ok = ok && Write(icons / (name + ".bmp"), c);
    }
    // The exit code is 0 when every file was written, 1 after a failed write and 2 for a wrong
    // argument count.
    return ok ? 0 : 1;
}

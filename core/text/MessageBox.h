#pragma once
// Message boxes asked for by code without windows. The client's windows
// install the handler at start-up; until then (and in the service and in
// tests) no box is shown and the call answers 0.
// Button and icon flags and the answers keep their usual numbers.

#include <functional>
#include <string>

namespace msg {

inline constexpr unsigned kMbOk = 0x00;
inline constexpr unsigned kMbOkCancel = 0x01;
inline constexpr unsigned kMbYesNoCancel = 0x03;
inline constexpr unsigned kMbYesNo = 0x04;
inline constexpr unsigned kMbIconError = 0x10;
inline constexpr unsigned kMbIconQuestion = 0x20;
inline constexpr unsigned kMbIconWarning = 0x30;
inline constexpr unsigned kMbIconInformation = 0x40;

inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

// Shows the box and returns the button chosen.
using MessageBoxHandler =
    std::function<int(const std::u16string& text, const std::u16string& caption, unsigned type)>;

// Installs the handler (an empty one removes it) and returns the one before.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

int ShowMessageBox(const std::u16string& text, unsigned type = kMbOk,
                   const std::u16string& caption = std::u16string());

} // namespace msg

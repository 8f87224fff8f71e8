#pragma once
// Web pages the client opens in the user's browser (payment and home pages).
// Their addresses come from language texts, so only http and https
// addresses are handed to the desktop: nothing else may start a program or
// open a local file.

#include <QString>

bool IsWebAddress(const QString& address);
// Opens the address; false (and nothing opened) for any other kind of address.
bool OpenWebAddress(const QString& address);

#pragma once
// Name and version of the client as the windows show them.

inline constexpr char kAppTitle[] = "KOLVE SMS SENDER";
inline constexpr char kAppVersion[] = "2.3.0.545";

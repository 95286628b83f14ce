#pragma once

#include <string>

// How an address is shown to the user: the host in its readable form (IDN
// decoded unless its letters mix scripts and could imitate another host),
// the path decoded where that changes no meaning, and never a user name or
// password, which could otherwise pose as the host ("bank.ru@evil.example").
std::string shown_address(const std::string& uri);

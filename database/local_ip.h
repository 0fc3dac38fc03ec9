// The machine's local IPv4 address (_LocalIP) from the list of its network addresses.
#pragma once

#include <string>
#include <vector>

namespace zuna {

struct NetworkAddress {
    std::string ipv4; // dotted text
    bool up = false;
    bool loopback = false;
};

// The IPv4 addresses of the machine's interfaces, in the system's order (platform part).
std::vector<NetworkAddress> networkAddresses();

// The first address of an interface that is up and not a loopback; "127.0.0.1" when none.
std::string pickLocalIp(const std::vector<NetworkAddress> &addresses);

} // namespace zuna

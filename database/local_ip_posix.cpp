// The machine's IPv4 addresses from the interface list.
#include "database/local_ip.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace zuna {

// Walks the list from getifaddrs and copies out each IPv4 entry with its up and loopback flags,
// leaving the choice to pickLocalIp, which turns the empty result of a failed call into 127.0.0.1.
std::vector<NetworkAddress> networkAddresses()
{
    std::vector<NetworkAddress> addresses;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return addresses;
    for (const ifaddrs *entry = list; entry; entry = entry->ifa_next) {
        // An interface without an address has a null ifa_addr, so that test comes first; the
        // family test makes the sockaddr_in cast below valid.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto *ipv4 = reinterpret_cast<const sockaddr_in *>(entry->ifa_addr);
        if (!inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text))
            continue;
        addresses.push_back(NetworkAddress{text, (entry->ifa_flags & IFF_UP) != 0,
                                           (entry->ifa_flags & IFF_LOOPBACK) != 0});
    }
    // The entries hold their own copies of the text, so nothing returned points into the freed
    // list.
    freeifaddrs(list);
    return addresses;
}

} // namespace zuna

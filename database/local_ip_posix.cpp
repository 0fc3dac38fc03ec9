// The machine's local IPv4 address from the interface list.
#include "database/sql_helpers.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace zuna {

std::string _LocalIP()
{
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return "127.0.0.1";
    std::string address;
    for (const ifaddrs *entry = list; entry && address.empty(); entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        if ((entry->ifa_flags & IFF_LOOPBACK) || !(entry->ifa_flags & IFF_UP))
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto *ipv4 = reinterpret_cast<const sockaddr_in *>(entry->ifa_addr);
        if (inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text))
            address = text;
    }
    freeifaddrs(list);
    return address.empty() ? "127.0.0.1" : address;
}

} // namespace zuna

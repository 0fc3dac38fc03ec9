// The machine's local IPv4 address from the adapter list.
#include "database/sql_helpers.h"

// winsock2.h must come before the adapter API.
#include <winsock2.h>

#include <ws2tcpip.h>

#include <iphlpapi.h>

#include <vector>

namespace zuna {

namespace {

std::string firstAddress(const IP_ADAPTER_ADDRESSES *adapters)
{
    for (const IP_ADAPTER_ADDRESSES *adapter = adapters; adapter; adapter = adapter->Next) {
        if (adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK || adapter->OperStatus != IfOperStatusUp)
            continue;
        for (const IP_ADAPTER_UNICAST_ADDRESS *unicast = adapter->FirstUnicastAddress; unicast;
             unicast = unicast->Next) {
            const sockaddr *address = unicast->Address.lpSockaddr;
            if (!address || address->sa_family != AF_INET)
                continue;
            char text[INET_ADDRSTRLEN] = {};
            const auto *ipv4 = reinterpret_cast<const sockaddr_in *>(address);
            if (inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text))
                return text;
        }
    }
    return {};
}

} // namespace

std::string _LocalIP()
{
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    ULONG status = ERROR_BUFFER_OVERFLOW;
    // The list may grow between the two calls; retry a few times with the size asked for.
    for (int attempt = 0; attempt < 3 && status == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.resize(size);
        status =
            GetAdaptersAddresses(AF_INET, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
                                 nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES *>(buffer.data()), &size);
    }
    if (status != NO_ERROR)
        return "127.0.0.1";
    const std::string address = firstAddress(reinterpret_cast<const IP_ADAPTER_ADDRESSES *>(buffer.data()));
    return address.empty() ? "127.0.0.1" : address;
}

} // namespace zuna

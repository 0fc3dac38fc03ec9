// The machine's IPv4 addresses from the adapter list.
#include "database/local_ip.h"

// winsock2.h must come before the adapter API.
#include <winsock2.h>

#include <ws2tcpip.h>

#include <iphlpapi.h>

#include <vector>

namespace zuna {

namespace {

void addAdapter(const IP_ADAPTER_ADDRESSES &adapter, std::vector<NetworkAddress> &addresses)
{
    const bool up = adapter.OperStatus == IfOperStatusUp;
    const bool loopback = adapter.IfType == IF_TYPE_SOFTWARE_LOOPBACK;
    for (const IP_ADAPTER_UNICAST_ADDRESS *unicast = adapter.FirstUnicastAddress; unicast; unicast = unicast->Next) {
        const sockaddr *address = unicast->Address.lpSockaddr;
        if (!address || address->sa_family != AF_INET)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto *ipv4 = reinterpret_cast<const sockaddr_in *>(address);
        if (inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text))
            addresses.push_back(NetworkAddress{text, up, loopback});
    }
}

} // namespace

std::vector<NetworkAddress> networkAddresses()
{
    std::vector<NetworkAddress> addresses;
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
        return addresses;
    for (auto *adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES *>(buffer.data()); adapter;
         adapter = adapter->Next)
        addAdapter(*adapter, addresses);
    return addresses;
}

} // namespace zuna

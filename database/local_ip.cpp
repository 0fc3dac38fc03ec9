// _LocalIP: the first usable address of the machine's interfaces.
#include "database/local_ip.h"

#include "database/sql_helpers.h"

namespace zuna {

std::string pickLocalIp(const std::vector<NetworkAddress> &addresses)
{
    for (const NetworkAddress &address : addresses) {
        if (address.up && !address.loopback && !address.ipv4.empty())
            return address.ipv4;
    }
    return "127.0.0.1";
}

std::string _LocalIP()
{
    return pickLocalIp(networkAddresses());
}

} // namespace zuna

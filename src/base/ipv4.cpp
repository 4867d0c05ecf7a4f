#include "base/ipv4.h"

#include <arpa/inet.h>

namespace lumiroute {

std::string Ipv4Text(in_addr address) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

std::string Ipv4Text(std::uint32_t host_order) {
    in_addr a{};
    a.s_addr = htonl(host_order);
    return Ipv4Text(a);
}

}  // namespace lumiroute

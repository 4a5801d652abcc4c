// The network's script commands: the host table, the address map, the packet-data switch and the
// phone's connection time-outs.
#include "phone/tool/script.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace phone {

namespace {

// Accepts a word that is a number from end to end, above 0 and at most 86400. The test for an
// empty text is needed because strtod stops at once there, with *end already '\0'. The result is
// written even on refusal, so use it only after true.
bool ParsePositiveSeconds(const std::string &text, double &seconds) {
    errno = 0;
    char *end = nullptr;
    seconds = std::strtod(text.c_str(), &end);
    return errno == 0 && end && *end == '\0' && !text.empty() && std::isfinite(seconds) &&
           seconds > 0 && seconds <= 86400;
}

} // namespace

// Each command checks all its words before it touches the network, so a usage error changes
// nothing. The lambdas hold the phone by reference, and it must outlive the runner's use of them.
void AddNetworkCommands(ScriptRunner &runner, Phone &phone) {
    runner.AddCommand("host", [&phone](const std::vector<std::string> &words, std::string &error) {
        Ipv4 address = 0;
        // The count is tested first, so words[1] and words[2] are read only when they exist.
        if (words.size() != 3 || words[1].empty() || !ParseAddress(words[2], address)) {
            error = "usage: host NAME ADDR (ADDR dotted, as 127.0.0.1)";
            return false;
        }
        phone.network().SetHost(words[1], address);
        phone.trace().Add("net", "host " + LowerCase(words[1]) + " " + FormatAddress(address));
        return true;
    });
    runner.AddCommand("route", [&phone](const std::vector<std::string> &words, std::string &error) {
        Endpoint from, to;
        // Both endpoints are parsed before AddRoute, so a bad second one does not leave half a
        // route behind.
        if (words.size() != 3 || !ParseEndpoint(words[1], from) || !ParseEndpoint(words[2], to)) {
            error = "usage: route A:P B:Q (as route 192.0.2.7:80 127.0.0.1:8080)";
            return false;
        }
        phone.network().AddRoute(from, to);
        phone.trace().Add("net", "route " + FormatEndpoint(from) + " " + FormatEndpoint(to));
        return true;
    });
    runner.AddCommand("gprs", [&phone](const std::vector<std::string> &words, std::string &error) {
        if (words.size() != 2 || (words[1] != "on" && words[1] != "off")) {
            error = "usage: gprs on|off";
            return false;
        }
        // The check above leaves only "on" and "off", so anything but "on" means off here.
        phone.network().SetPacketData(words[1] == "on");
        return true;
    });
    runner.AddCommand("net-timeout",
                      [&phone](const std::vector<std::string> &words, std::string &error) {
                          double seconds = 0;
                          if (words.size() != 3 || (words[1] != "connect" && words[1] != "idle") ||
                              !ParsePositiveSeconds(words[2], seconds)) {
                              error = "usage: net-timeout connect|idle SECONDS";
                              return false;
                          }
                          Network &net = phone.network();
                          // Rounded to the nearest tick. SetTimeouts takes both values at once, so
                          // the one that was not named is read back and passed on unchanged.
                          auto ticks = static_cast<uint64_t>(seconds * kTicksPerSecond + 0.5);
                          if (words[1] == "connect")
                              net.SetTimeouts(ticks, net.idle_timeout_ticks());
                          else
                              net.SetTimeouts(net.connect_timeout_ticks(), ticks);
                          return true;
                      });
}

} // namespace phone

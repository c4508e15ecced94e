// Stand-ins for announcing and browsing until the multicast-DNS code is
// joined in: announcing always fails (hosting then runs unannounced, as it
// does when the daemon is missing) and browsing fails with "pending". This
// file goes when that code arrives.
#include "net/discovery.h"
namespace vk::net::discovery {
struct Advertisement::State {};
nlohmann::ordered_json to_json(const FoundHost& h) { return {{"computer", h.computer}, {"address", h.address}, {"fingerprint_groups", h.fingerprint_groups}}; }
nlohmann::ordered_json to_json(const std::vector<FoundHost>& hs) { auto a = nlohmann::ordered_json::array(); for (auto& h : hs) a.push_back(to_json(h)); return a; }
std::variant<Advertisement, std::string> Advertisement::start(uint16_t, const Fingerprint&) { return std::string("pending"); }
Advertisement::Advertisement(Advertisement&&) noexcept = default;
Advertisement& Advertisement::operator=(Advertisement&&) noexcept = default;
Advertisement::~Advertisement() = default;
std::variant<std::vector<FoundHost>, std::string> browse(std::chrono::milliseconds) { return std::string("pending"); }
std::string browse_failure_sentence(std::string_view f) { return "Could not look for computers on this network (" + std::string(f) + "). Type the host's address instead."; }
}

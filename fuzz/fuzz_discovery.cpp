// What other computers announce on the network, as a browse reads it: each
// service's TXT record in its wire form (as the daemon parses it), its
// "fp" and "computer" properties, its host name, port and addresses, then
// the list of hosts the discovery command answers, written out as its
// reply is.
//
// The input is a run of services, each: a byte n and n bytes of host name,
// two bytes of port, a byte k and k four-byte addresses, two bytes of
// length t and t bytes of TXT record. At most 64 services.
//
// Every host listed has an address of the form a.b.c.d:port, the list is
// sorted by computer, and the reply is written whatever the texts hold.
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "models/written_json.h"
#include "net/addresses.h"
#include "net/discovery.h"
#include "statement_rows.h"

namespace {

namespace dsc = vk::net::discovery;

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), left_(size) {}
  bool empty() const { return left_ == 0; }
  size_t byte() { return take(1).empty() ? 0 : static_cast<uint8_t>(taken_[0]); }
  size_t two() { return byte() << 8 | byte(); }
  std::string_view take(size_t n) {
    n = std::min(n, left_);
    taken_ = std::string_view(reinterpret_cast<const char*>(data_), n);
    data_ += n;
    left_ -= n;
    return taken_;
  }

 private:
  const uint8_t* data_;
  size_t left_;
  std::string_view taken_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  std::vector<dsc::HeardService> heard;
  while (!in.empty() && heard.size() < 64) {
    dsc::HeardService s;
    s.host_name = std::string(in.take(in.byte()));
    s.port = static_cast<uint16_t>(in.two());
    for (size_t k = in.byte(); k > 0; --k) {
      const std::string_view a = in.take(4);
      if (a.size() < 4) break;
      const auto* b = reinterpret_cast<const unsigned char*>(a.data());
      s.addresses.push_back(uint32_t(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3]);
    }
    const std::string_view txt = in.take(in.two());
    AvahiStringList* list = nullptr;
    if (avahi_string_list_parse(txt.data(), txt.size(), &list) == 0) {
      s.fp = dsc::txt_value(list, "fp");
      s.computer = dsc::txt_value(list, "computer");
      avahi_string_list_free(list);
    }
    heard.push_back(std::move(s));
  }

  const std::vector<dsc::FoundHost> hosts = dsc::found_hosts(heard);
  for (size_t i = 0; i < hosts.size(); ++i) {
    const auto& h = hosts[i];
    if (i > 0 && hosts[i - 1].computer > h.computer) vk::fuzz::fault("hosts out of order");
    const size_t colon = h.address.rfind(':');
    if (colon == std::string::npos ||
        !vk::net::addresses::Ipv4Address::parse(h.address.substr(0, colon)))
      vk::fuzz::fault("a host address that does not read back");
  }
  std::string reply;
  vk::models::write_json(dsc::to_json(hosts), nlohmann::detail::output_adapter<char>(reply));
  return 0;
}

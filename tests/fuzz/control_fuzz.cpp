// The control socket's two readers: the running instance reads a request from
// any peer of the same user, a launch reads the instance's reply. Whatever the
// bytes, each either refuses them with a reason or reads something that writes
// back to the very same bytes (a request) or reads back to the same state (a reply).

#include <string>

#include "control_protocol.h"
#include "fuzz_check.h"

using namespace tarnwick;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view bytes = fuzz::as_text(data, size);
  try {
    const ControlRequest request = parse_control_request(bytes);
    fuzz::check(bytes.size() <= MAX_CONTROL_MESSAGE, "an oversized request accepted");
    CommandLine line;
    line.action = request.action;
    line.preset = request.preset;
    fuzz::check(control_request_text(line) == bytes, "a request that does not write back to itself");
  } catch (const ControlMessageError& error) {
    fuzz::check(*error.what() != '\0', "a refusal without a reason");
  }
  try {
    const ControlReply reply = parse_control_reply(bytes);
    fuzz::check(reply.ok ? reply.status.has_value() : !reply.error.empty(), "a reply without its parts");
    if (reply.status) {
      const ControlReply again = parse_control_reply(control_reply_ok(*reply.status));
      fuzz::check(again.status == reply.status, "a state that does not read back");
      (void)describe_status(*reply.status);
    }
  } catch (const ControlMessageError& error) {
    fuzz::check(*error.what() != '\0', "a refusal without a reason");
  }
  return 0;
}

#include "platform/common/session_input.h"

#include <stdexcept>

namespace tarnwick {

const SessionInputCandidate& choose_session_input(std::span<const SessionInputCandidate> candidates) {
  std::string reasons;
  for (const SessionInputCandidate& candidate : candidates) {
    const std::string missing = candidate.probe();
    if (missing.empty()) return candidate;
    if (!reasons.empty()) reasons += "; ";
    reasons += missing;
  }
  throw std::runtime_error(reasons.empty() ? std::string("no session input parts in this build") : reasons);
}

}  // namespace tarnwick

// The Printing Manager's answer: printing is never available.
#include "runtime/registry.h"

namespace {

constexpr int32_t kIPrAbort = -128;

void h_pr_error(GuestContext& ctx) { ctx.r[3] = uint32_t(kIPrAbort); }

}  // namespace

VH_REGISTER_HANDLER("PrError", h_pr_error);

#include "host/messages.h"

#include <atomic>

namespace zin {
namespace {

// Read from drawing threads too (a fatal message can come from any).
std::atomic<const char*> name{"zintavor"};

}  // namespace

void set_message_name(const char* new_name) { name.store(new_name); }

const char* message_name() { return name.load(); }

}  // namespace zin

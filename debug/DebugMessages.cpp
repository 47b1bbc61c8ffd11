/*
 * Holds notices for the remote debugger in one shared list: Debug_QueueMessage appends until the
 * list is full, and Debug_WriteQueuedMessages writes the count, then the entries in order, and
 * empties the list.
 */
#include "debug/DebugMessages.h"

#include <string>
#include <vector>

#include "debug/DebugPacket.h"
#include "debug/DebugServerInternal.h"

namespace {

constexpr size_t kMaxNotices = 4096;
constexpr size_t kMaxNoticeText = 511;

struct DebugNotice {
    uint32_t type;
    std::string text;
};
std::vector<DebugNotice> s_Notices;

}  // namespace

void Debug_QueueMessage(int32_t kind, const char* text) {
    if (s_Notices.size() >= kMaxNotices) return;
    std::string t = text ? text : "";
    if (t.size() > kMaxNoticeText) t.resize(kMaxNoticeText);
    s_Notices.push_back({static_cast<uint32_t>(kind), std::move(t)});
}

void Debug_WriteQueuedMessages(DebugReplyWriter& w) {
    // The limit of 4,096 entries keeps the count within 16 bits.
    w.U16(static_cast<uint16_t>(s_Notices.size()));
    for (const DebugNotice& n : s_Notices) {
        w.U16(static_cast<uint16_t>(n.type));
        w.Text(n.text.c_str());
    }
    s_Notices.clear();
}

int32_t Debug_QueuedMessageCount() { return static_cast<int32_t>(s_Notices.size()); }

// Settings types shared by the session component and its engine session.
#pragma once

#include <cstdint>

namespace kestrio::engine {

// When records are locked: at Edit (pessimistic) or only while a post writes (optimistic).
enum TVAROZILockProtocol : uint8_t { lpPessimistic, lpOptimistic };

// Client/server settings a session keeps and streams; a local session never consults them.
enum TVAROZISessionType : uint8_t { stLocal, stRemote };
enum TVAROZIRemoteType : uint8_t { rtLAN, rtInternet };

}  // namespace kestrio::engine

#include "util/random_id.h"

#include <QRandomGenerator>
#include <QUuid>
#include <array>
#include <cstring>

#if defined(__linux__)
#include <sys/random.h>
#include <unistd.h>
#endif

namespace lumenfold {

namespace {

constexpr std::size_t kPoolBytes = 4096;
constexpr std::size_t kIdBytes = 16;

struct Pool {
  std::array<unsigned char, kPoolBytes> bytes{};
  std::size_t used = kPoolBytes;
#if defined(__linux__)
  // A forked child starts with its parent's pool; it must not repeat its ids.
  pid_t owner = 0;
#endif
};

void refill(Pool& pool) {
  std::size_t filled = 0;
#if defined(__linux__)
  pool.owner = getpid();
  while (filled < kPoolBytes) {
    const ssize_t n = getrandom(pool.bytes.data() + filled, kPoolBytes - filled, 0);
    if (n <= 0) break;
    filled += std::size_t(n);
  }
#endif
  if (filled < kPoolBytes) {
    auto* words = reinterpret_cast<quint32*>(pool.bytes.data() + filled);
    QRandomGenerator::system()->fillRange(words, qsizetype((kPoolBytes - filled) / sizeof(quint32)));
  }
  pool.used = 0;
}

}  // namespace

QString randomUuid() {
  thread_local Pool pool;
#if defined(__linux__)
  if (pool.owner != getpid()) pool.used = kPoolBytes;
#endif
  if (pool.used + kIdBytes > kPoolBytes) refill(pool);
  std::array<char, kIdBytes> bytes;
  std::memcpy(bytes.data(), pool.bytes.data() + pool.used, kIdBytes);
  // Spent bytes are not kept around.
  std::memset(pool.bytes.data() + pool.used, 0, kIdBytes);
  pool.used += kIdBytes;
  bytes[6] = char((bytes[6] & 0x0F) | 0x40);
  bytes[8] = char((bytes[8] & 0x3F) | 0x80);
  return QUuid::fromRfc4122(QByteArrayView(bytes.data(), qsizetype(kIdBytes)))
      .toString(QUuid::WithoutBraces);
}

}  // namespace lumenfold

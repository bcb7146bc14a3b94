/*
 * Makes version 4 UUIDs from a pool of random bytes that each thread owns, so no lock is needed.
 * randomUuid takes 16 bytes at a time and calls refill once the pool is spent, so one filling
 * serves 256 ids. On Linux a fork handler marks the child's pool as spent.
 */
#include "util/random_id.h"

#include <QRandomGenerator>
#include <QUuid>
#include <array>
#include <cerrno>
#include <cstring>

#if defined(__linux__)
#include <pthread.h>
#include <sys/random.h>
#endif

namespace lumenfold {

namespace {

constexpr std::size_t kPoolBytes = 4096;
constexpr std::size_t kIdBytes = 16;

struct Pool {
  std::array<unsigned char, kPoolBytes> bytes{};
  // Starts as spent, so a thread's first id fills the pool.
  std::size_t used = kPoolBytes;
};

Pool& threadPool() {
  thread_local Pool pool;
  return pool;
}

void refill(Pool& pool) {
  pool.used = 0;
#if defined(__linux__)
  std::size_t filled = 0;
  while (filled < kPoolBytes) {
    const ssize_t n = getrandom(pool.bytes.data() + filled, kPoolBytes - filled, 0);
    // A signal may interrupt the call before it gives bytes; a short read just continues at
    // `filled`.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    filled += std::size_t(n);
  }
  if (filled == kPoolBytes) return;
#endif
  // Also runs after a failed getrandom, and then overwrites the partly filled pool.
  std::array<quint32, kPoolBytes / sizeof(quint32)> words;
  QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
  std::memcpy(pool.bytes.data(), words.data(), kPoolBytes);
}

}  // namespace

QString randomUuid() {
#if defined(__linux__)
  // A forked child starts with its parent's pool; it must not repeat its
  // ids. Only the forking thread lives on in the child.
  static const bool forgetOnFork = [] {
    pthread_atfork(nullptr, nullptr, [] { threadPool().used = kPoolBytes; });
    return true;
  }();
  (void)forgetOnFork;
#endif
  Pool& pool = threadPool();
  if (pool.used + kIdBytes > kPoolBytes) refill(pool);
  std::array<char, kIdBytes> bytes;
  std::memcpy(bytes.data(), pool.bytes.data() + pool.used, kIdBytes);
  // Spent bytes are not kept around.
  std::memset(pool.bytes.data() + pool.used, 0, kIdBytes);
  pool.used += kIdBytes;
  // Sets the version and variant bits: 0xFF becomes 0x4F here and 0xBF in byte 8.
  bytes[6] = char((bytes[6] & 0x0F) | 0x40);
  bytes[8] = char((bytes[8] & 0x3F) | 0x80);
  return QUuid::fromRfc4122(QByteArrayView(bytes.data(), qsizetype(kIdBytes)))
      .toString(QUuid::WithoutBraces);
}

}  // namespace lumenfold

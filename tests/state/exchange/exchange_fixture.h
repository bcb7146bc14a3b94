#pragma once

#include <gtest/gtest.h>

#include <QFile>

#include "state/project_fixture.h"
#include "support/test_support.h"
#include "state/exchange/exchange_file.h"

namespace lumenfold::test {

inline QString readFixture(const QString& name) {
  QFile file(fixturePath(QStringLiteral("exchange/") + name));
  file.open(QIODevice::ReadOnly);
  return QString::fromUtf8(file.readAll());
}

// The call must throw a FormatError with this message.
template <typename Call>
void expectRefused(Call&& call, const QString& message) {
  try {
    call();
    ADD_FAILURE() << "accepted; expected: " << message.toStdString();
  } catch (const FormatError& e) {
    EXPECT_EQ(e.message(), message);
  }
}

inline DateTime at(int hour, int minute) { return DateTime::local(2026, 3, 1, hour, minute); }

// Every exchange codec over the stores of the project fixture.
struct ExchangeFixture : ProjectFixture {
  std::shared_ptr<Tag> colored(const QString& id, TagKind kind, const QString& name,
                               std::optional<qint64> color = std::nullopt) {
    auto t = tag(id, kind);
    t->name = name;
    t->colorValue = color;
    return t;
  }
};

}  // namespace lumenfold::test

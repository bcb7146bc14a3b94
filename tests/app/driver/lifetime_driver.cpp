// The program with the same start-up, for the tests that end it from
// outside: once the planner is on screen it adds a task and prints "edited";
// a line "close" on its input closes the window; arguments handed over by a
// later start are printed as "arguments: " and the list joined by spaces.
// With LUMENFOLD_TEST_SECRETS naming a JSON file of keys and texts, it
// finds account sessions there instead of in the desktop's keyring.

#include <unistd.h>

#include <QFile>
#include <QSocketNotifier>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "app/planner_app.h"
#include "app/startup.h"
#include "platform/secrets/secret_store.h"
#include "state/app_state/app_state.h"

using namespace lumenfold;

namespace {

void say(const QString& line) {
  std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
  std::fflush(stdout);
}

void closeOnRequest(PlannerApp& root) {
  auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &root);
  QObject::connect(input, &QSocketNotifier::activated, &root, [&root, input] {
    char text[64];
    const ssize_t count = ::read(STDIN_FILENO, text, sizeof text);
    if (count <= 0) {
      input->setEnabled(false);
      return;
    }
    if (QByteArray(text, int(count)).startsWith("close")) root.close();
  });
}

// Read from the file the test wrote; what the program writes stays in the
// process.
class FileSecrets : public SecretStore {
 public:
  explicit FileSecrets(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return;
    const nlohmann::json all = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    if (!all.is_object()) return;
    for (const auto& [key, value] : all.items()) {
      if (value.is_string()) secrets_[QString::fromStdString(key)] = QString::fromStdString(value.get<std::string>());
    }
  }
  QCoro::Task<std::optional<QString>> readSecret(const QString& key) override {
    const auto found = secrets_.find(key);
    co_return found == secrets_.end() ? std::nullopt : std::optional<QString>(*found);
  }
  QCoro::Task<> writeSecret(const QString& key, const QString& secret) override {
    secrets_[key] = secret;
    co_return;
  }
  QCoro::Task<> deleteSecret(const QString& key) override {
    secrets_.remove(key);
    co_return;
  }

 private:
  QHash<QString, QString> secrets_;
};

}  // namespace

int main(int argc, char* argv[]) {
  StartupHooks hooks;
  hooks.started = [](PlannerApp& root) {
    QObject::connect(&root, &PlannerApp::argumentsReceived, &root,
                     [](const QStringList& arguments) {
                       say(QStringLiteral("arguments: ") + arguments.join(QLatin1Char(' ')));
                     });
    closeOnRequest(root);
    root.appState().addTask(QStringLiteral("Written at the end"));
    say(QStringLiteral("edited"));
  };
  std::unique_ptr<FileSecrets> secrets;
  if (const QString path = qEnvironmentVariable("LUMENFOLD_TEST_SECRETS"); !path.isEmpty()) {
    secrets = std::make_unique<FileSecrets>(path);
    hooks.secrets = secrets.get();
  }
  return runLumenfold(argc, argv, hooks);
}

/*
 * Starts the sync server, or prints the unsent mails, according to the command line. The
 * configuration is loaded first; with --outbox the program then opens its own database connection,
 * brings the schema up to date, prints and exits without starting a server. Otherwise SyncServer
 * starts and the Qt event loop runs until the application quits.
 */
#include <sodium.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

#include "outbox.h"
#include "pg.h"
#include "schema.h"
#include "sync_server.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("lumenfold-server"));
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("The Lumenfold sync server."));
  parser.addHelpOption();
  parser.addOption({QStringLiteral("config"), QStringLiteral("The JSON configuration file."),
                    QStringLiteral("file")});
  parser.addOption({QStringLiteral("outbox"),
                    QStringLiteral("Print the mails waiting for an SMTP relay, then exit.")});
  parser.process(app);
  if (!parser.isSet(QStringLiteral("config"))) {
    std::fprintf(stderr, "lumenfold-server: --config <file> is required\n");
    // Wrong usage exits with 2, a failure at run time with 1.
    return 2;
  }
  // Only a negative result is a failure: sodium_init returns 1 when the library was already
  // initialised.
  if (sodium_init() < 0) {
    std::fprintf(stderr, "lumenfold-server: libsodium failed to start\n");
    return 1;
  }
  try {
    const auto config =
        lumenfold::server::ServerConfig::load(parser.value(QStringLiteral("config")));
    if (parser.isSet(QStringLiteral("outbox"))) {
      lumenfold::server::PgConnection db(config.database);
      lumenfold::server::ensureSchema(db);
      const QString mail = lumenfold::server::waitingMail(db);
      std::fputs(mail.isEmpty() ? "No mail is waiting.\n" : mail.toUtf8().constData(), stdout);
      return 0;
    }
    lumenfold::server::SyncServer server(config);
    const quint16 port = server.start();
    std::printf("lumenfold-server listening on %s:%u\n",
                config.address.toString().toUtf8().constData(), unsigned(port));
    // Written to a pipe or file, stdout is buffered, and the line would stay unseen while the
    // event loop runs.
    std::fflush(stdout);
    return app.exec();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lumenfold-server: %s\n", e.what());
    return 1;
  }
}

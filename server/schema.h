#pragma once

namespace lumenfold::server {

class PgConnection;

// Creates what is missing; safe to run from many processes at once.
void ensureSchema(PgConnection& db);

}  // namespace lumenfold::server

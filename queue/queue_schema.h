// The queue's tables and functions in the schema "tarnvex_queue", with the version that made
// them. Stations work through the schema's functions alone (SECURITY DEFINER), so that a
// station's role needs no right on any table: it can claim and record, read the password of
// the row it claimed and nothing else.
#pragma once

#include <vector>

#include "queue/pg_session.h"

inline constexpr int kQueueVersion = 1;
inline constexpr const char* kQueueSchema = "tarnvex_queue";
// The seconds a station may stay silent (SetSilentAfter): a minute unless changed.
inline constexpr int kDefaultSilentAfter = 60;
inline constexpr int kMinSilentAfter = 2;
inline constexpr int kMaxSilentAfter = 86400;

enum class InitOutcome { Made, AlreadyThere };

// Makes the schema, its tables, indexes and functions in one transaction, with the version
// row. Nothing to do on a queue of this version; refuses a newer one, and a schema of that
// name that holds no queue.
Outcome<InitOutcome> InitQueue(PgConnection& connection);

// The queue's version, refused (Kind::Version) unless it is this program's. Works for the
// station's role too.
Outcome<Done> CheckQueueVersion(PgConnection& connection);

// The statements that give the group role "tarnvex_station" what a station needs and nothing
// more; roles that log in are made its members. The role is made beforehand:
// CREATE ROLE tarnvex_station NOLOGIN.
const std::vector<const char*>& StationRoleGrants();

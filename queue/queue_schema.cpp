#include "queue/queue_schema.h"

#include <optional>
#include <string>

namespace {

// Every function runs as the queue's owner with a search path of the catalog alone, so that
// nothing a caller puts on its own path is found in place of the queue's tables.
#define QUEUE_FUNCTION " LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp "

// The states a row may be in. A device (device_mac) is "in" at most one row of the first four:
// a pending row bound to it, the row in a station's hand, the row waiting for a check, or the
// row it was configured with. The unique index below holds that, so neither a claim nor an
// import can give one device two rows, on any station, however they race.
const char* const kTables[] = {
    "CREATE SCHEMA tarnvex_queue",
    // The queue's identity (a station's results log names the queue it belongs to) and how long
    // a station may stay silent before its rows wait for a person.
    "CREATE TABLE tarnvex_queue.meta ("
    " one boolean PRIMARY KEY DEFAULT true CHECK (one),"
    " version integer NOT NULL,"
    " queue_id uuid NOT NULL DEFAULT gen_random_uuid(),"
    " silent_after integer NOT NULL DEFAULT 60 CHECK (silent_after BETWEEN 2 AND 86400))",
    "CREATE TABLE tarnvex_queue.imports ("
    " id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
    " name text NOT NULL,"
    " digest text NOT NULL UNIQUE,"
    " row_count integer NOT NULL,"
    " imported_at timestamptz NOT NULL DEFAULT now())",
    "CREATE TABLE tarnvex_queue.rows ("
    " id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
    " import_id bigint NOT NULL REFERENCES tarnvex_queue.imports,"
    " file_row integer NOT NULL,"
    " mode text NOT NULL CHECK (mode IN ('dhcp', 'pppoe', 'static')),"
    " pppoe_user text NOT NULL DEFAULT '',"
    " ip text NOT NULL DEFAULT '',"
    " mask text NOT NULL DEFAULT '',"
    " gateway text NOT NULL DEFAULT '',"
    " mac text CHECK (mac ~ '^[0-9a-f]{2}(:[0-9a-f]{2}){5}$'),"
    " label text NOT NULL DEFAULT '',"
    " state text NOT NULL DEFAULT 'pending'"
    "  CHECK (state IN ('pending', 'claimed', 'configured', 'failed', 'needs-check')),"
    " device_mac text,"
    " station text,"
    " port text,"
    " attempt integer NOT NULL DEFAULT 0,"
    " cause text,"
    " claimed_at timestamptz,"
    " beat_at timestamptz,"
    " finished_at timestamptz,"
    " UNIQUE (import_id, file_row),"
    " CHECK (mac IS NULL OR device_mac = mac),"
    " CHECK (state = 'pending' OR device_mac IS NOT NULL))",
    // The PPPoE passwords, apart: no role but the owner reads this table; a station gets the
    // password of the row it claims through claim(). Cleared when the row is configured.
    "CREATE TABLE tarnvex_queue.secrets ("
    " row_id bigint PRIMARY KEY REFERENCES tarnvex_queue.rows ON DELETE CASCADE,"
    " password text NOT NULL)",
    // One line per attempt, keyed by row and attempt, so that a result written again (a
    // station that could not tell whether its first write arrived) is written once.
    "CREATE TABLE tarnvex_queue.attempts ("
    " row_id bigint NOT NULL REFERENCES tarnvex_queue.rows,"
    " attempt integer NOT NULL,"
    " outcome text NOT NULL CHECK (outcome IN ('configured', 'failed', 'retry', 'release')),"
    " cause text NOT NULL CHECK (cause ~ '^[a-z][a-z-]*$'),"
    " station text NOT NULL,"
    " port text NOT NULL,"
    " mac text NOT NULL,"
    " address text NOT NULL,"
    " at text NOT NULL,"
    " recorded_at timestamptz NOT NULL DEFAULT now(),"
    " PRIMARY KEY (row_id, attempt))",
    "CREATE UNIQUE INDEX rows_device_once ON tarnvex_queue.rows (device_mac)"
    " WHERE state IN ('pending', 'claimed', 'configured', 'needs-check')",
    // The claim of an unbound row walks this index in order: rows already taken are not in it,
    // so a claim does not step over every row claimed before it.
    "CREATE INDEX rows_pending_unbound ON tarnvex_queue.rows (id)"
    " WHERE state = 'pending' AND mac IS NULL",
    "CREATE INDEX rows_bound ON tarnvex_queue.rows (mac) WHERE mac IS NOT NULL",
    "CREATE INDEX rows_held ON tarnvex_queue.rows (station) WHERE state = 'claimed'",

    "CREATE FUNCTION tarnvex_queue.version() RETURNS integer" QUEUE_FUNCTION
    "AS $$ BEGIN RETURN (SELECT m.version FROM tarnvex_queue.meta m); END $$",

    "CREATE FUNCTION tarnvex_queue.settings()"
    " RETURNS TABLE (queue_id text, silent_after integer)" QUEUE_FUNCTION
    "AS $$\n"
    "#variable_conflict use_column\n"
    "BEGIN\n"
    " RETURN QUERY SELECT m.queue_id::text, m.silent_after FROM tarnvex_queue.meta m;\n"
    "END $$",

    // The device's own pending row, else the first pending row bound to no device. A row
    // another claim holds locked is stepped over, never waited for.
    "CREATE FUNCTION tarnvex_queue.claim(p_station text, p_port text, p_mac text)"
    " RETURNS TABLE (outcome text, row_id bigint, attempt integer, file_row integer,"
    "  mode text, pppoe_user text, password text, ip text, mask text, gateway text,"
    "  mac text, label text)" QUEUE_FUNCTION
    "AS $$\n"
    "#variable_conflict use_column\n"
    "DECLARE picked bigint;\n"
    "BEGIN\n"
    " IF coalesce(p_station, '') = '' OR coalesce(p_port, '') = ''\n"
    "    OR coalesce(p_mac, '') !~ '^[0-9a-f]{2}(:[0-9a-f]{2}){5}$' THEN\n"
    "  RAISE EXCEPTION 'a claim needs a station, a port and a MAC address as aa:bb:cc:dd:ee:ff'\n"
    "   USING ERRCODE = '22023';\n"
    " END IF;\n"
    " SELECT r.id INTO picked FROM tarnvex_queue.rows r\n"
    "  WHERE r.device_mac = p_mac AND r.state = 'pending' FOR UPDATE SKIP LOCKED;\n"
    " IF picked IS NULL THEN\n"
    "  IF EXISTS (SELECT 1 FROM tarnvex_queue.rows r WHERE r.mac = p_mac) THEN\n"
    "   RETURN QUERY SELECT 'bound'::text, NULL::bigint, NULL::integer, NULL::integer,\n"
    "    NULL::text, NULL::text, NULL::text, NULL::text, NULL::text, NULL::text, NULL::text,\n"
    "    NULL::text;\n"
    "   RETURN;\n"
    "  END IF;\n"
    "  SELECT r.id INTO picked FROM tarnvex_queue.rows r\n"
    "   WHERE r.state = 'pending' AND r.mac IS NULL ORDER BY r.id LIMIT 1\n"
    "   FOR UPDATE SKIP LOCKED;\n"
    "  IF picked IS NULL THEN\n"
    "   RETURN QUERY SELECT 'none'::text, NULL::bigint, NULL::integer, NULL::integer,\n"
    "    NULL::text, NULL::text, NULL::text, NULL::text, NULL::text, NULL::text, NULL::text,\n"
    "    NULL::text;\n"
    "   RETURN;\n"
    "  END IF;\n"
    " END IF;\n"
    // A MAC configured, in hand or waiting for a check on another row meets the unique index
    // here; the caller asks holder() who has it.
    " UPDATE tarnvex_queue.rows r SET state = 'claimed', device_mac = p_mac,\n"
    "  station = p_station, port = p_port, claimed_at = now(), beat_at = now(),\n"
    "  attempt = r.attempt + 1\n"
    "  WHERE r.id = picked;\n"
    " RETURN QUERY SELECT 'claimed'::text, r.id, r.attempt, r.file_row, r.mode, r.pppoe_user,\n"
    "  s.password, r.ip, r.mask, r.gateway, r.mac, r.label\n"
    "  FROM tarnvex_queue.rows r LEFT JOIN tarnvex_queue.secrets s ON s.row_id = r.id\n"
    "  WHERE r.id = picked;\n"
    "END $$",

    // The row that has the device, before any failed row that was bound to it.
    "CREATE FUNCTION tarnvex_queue.holder(p_mac text)"
    " RETURNS TABLE (row_id bigint, state text, station text, port text, cause text)" QUEUE_FUNCTION
    "AS $$\n"
    "#variable_conflict use_column\n"
    "BEGIN\n"
    " RETURN QUERY SELECT r.id, r.state, r.station, r.port, r.cause FROM tarnvex_queue.rows r\n"
    "  WHERE r.device_mac = p_mac OR r.mac = p_mac\n"
    "  ORDER BY r.state = 'failed', r.id DESC LIMIT 1;\n"
    "END $$",

    // One attempt's result. The attempt is kept whatever became of the row since; the row
    // follows it only while that attempt is still the row's last and the station's own (or
    // the row was put back and nobody claimed it since, for a late "configured").
    "CREATE FUNCTION tarnvex_queue.record(p_row bigint, p_attempt integer, p_station text,"
    " p_outcome text, p_cause text, p_port text, p_mac text, p_address text, p_at text)"
    " RETURNS text" QUEUE_FUNCTION
    "AS $$\n"
    "DECLARE r tarnvex_queue.rows%ROWTYPE;\n"
    "BEGIN\n"
    " SELECT * INTO r FROM tarnvex_queue.rows WHERE id = p_row FOR UPDATE;\n"
    " IF NOT FOUND OR p_attempt < 1 OR p_attempt > r.attempt THEN\n"
    "  RETURN 'unknown';\n"
    " END IF;\n"
    " INSERT INTO tarnvex_queue.attempts (row_id, attempt, outcome, cause, station, port, mac,\n"
    "  address, at)\n"
    "  VALUES (p_row, p_attempt, p_outcome, p_cause, p_station, p_port, coalesce(p_mac, ''),\n"
    "  coalesce(p_address, ''), p_at)\n"
    "  ON CONFLICT (row_id, attempt) DO NOTHING;\n"
    " IF NOT FOUND THEN\n"
    "  RETURN 'already';\n"
    " END IF;\n"
    " IF r.station IS DISTINCT FROM p_station OR r.attempt <> p_attempt\n"
    "    OR NOT (r.state IN ('claimed', 'needs-check')\n"
    "            OR (r.state = 'pending' AND p_outcome = 'configured')) THEN\n"
    "  RETURN 'superseded';\n"
    " END IF;\n"
    " BEGIN\n"
    "  IF p_outcome = 'configured' THEN\n"
    "   UPDATE tarnvex_queue.rows SET state = 'configured', cause = p_cause,\n"
    "    device_mac = coalesce(device_mac, p_mac), finished_at = now() WHERE id = p_row;\n"
    "   DELETE FROM tarnvex_queue.secrets WHERE row_id = p_row;\n"
    "  ELSIF p_outcome = 'failed' THEN\n"
    "   UPDATE tarnvex_queue.rows SET state = 'failed', cause = p_cause, finished_at = now()\n"
    "    WHERE id = p_row;\n"
    "  ELSIF p_outcome = 'retry' THEN\n"
    "   UPDATE tarnvex_queue.rows SET state = 'claimed', cause = p_cause,\n"
    "    attempt = p_attempt + 1, beat_at = now() WHERE id = p_row;\n"
    "  ELSE\n"
    "   UPDATE tarnvex_queue.rows SET state = 'pending', cause = p_cause, device_mac = mac\n"
    "    WHERE id = p_row;\n"
    "  END IF;\n"
    " EXCEPTION WHEN unique_violation THEN\n"
    "  RETURN 'device-taken';\n"
    " END;\n"
    " RETURN 'recorded';\n"
    "END $$",

    "CREATE FUNCTION tarnvex_queue.heartbeat(p_station text) RETURNS integer" QUEUE_FUNCTION
    "AS $$\n"
    "DECLARE n integer;\n"
    "BEGIN\n"
    " UPDATE tarnvex_queue.rows SET beat_at = now() WHERE station = p_station\n"
    "  AND state = 'claimed';\n"
    " GET DIAGNOSTICS n = ROW_COUNT;\n"
    " RETURN n;\n"
    "END $$",

    // A row whose station stopped beating a while ago (a minute, unless the queue says
    // otherwise) waits for a person: its device may be half-configured, so it never goes back
    // to pending on its own.
    "CREATE FUNCTION tarnvex_queue.sweep() RETURNS SETOF bigint" QUEUE_FUNCTION
    "AS $$\n"
    "DECLARE silent integer := (SELECT m.silent_after FROM tarnvex_queue.meta m);\n"
    "BEGIN\n"
    " RETURN QUERY UPDATE tarnvex_queue.rows SET state = 'needs-check'\n"
    "  WHERE state = 'claimed' AND beat_at < now() - make_interval(secs => silent)\n"
    "  RETURNING id;\n"
    "END $$",

    // The rows a station has in hand or left waiting for a check: the rows whose results a
    // station started again may still owe the queue.
    "CREATE FUNCTION tarnvex_queue.held(p_station text) RETURNS SETOF bigint" QUEUE_FUNCTION
    "AS $$\n"
    "BEGIN\n"
    " RETURN QUERY SELECT r.id FROM tarnvex_queue.rows r WHERE r.station = p_station\n"
    "  AND r.state IN ('claimed', 'needs-check') ORDER BY r.id;\n"
    "END $$",

    "CREATE FUNCTION tarnvex_queue.pending_left() RETURNS bigint" QUEUE_FUNCTION
    "AS $$ BEGIN RETURN (SELECT count(*) FROM tarnvex_queue.rows WHERE state = 'pending'); END $$",
};

// Functions are anyone's to run unless taken back.
const char* const kRevokes[] = {
    "REVOKE ALL ON FUNCTION tarnvex_queue.version(), tarnvex_queue.settings(),"
    " tarnvex_queue.claim(text, text, text),"
    " tarnvex_queue.holder(text),"
    " tarnvex_queue.record(bigint, integer, text, text, text, text, text, text, text),"
    " tarnvex_queue.heartbeat(text), tarnvex_queue.held(text), tarnvex_queue.sweep(),"
    " tarnvex_queue.pending_left() FROM PUBLIC",
};

// Serialises two inits of one database: the second waits and then finds the queue made.
constexpr const char* kInitLock = "SELECT pg_advisory_xact_lock(7465782101)";

Outcome<int> VersionOf(PgConnection& connection, const char* sql) {
    auto version = connection.Exec(sql);
    if (!version)
        return version.error();
    if (version->Rows() != 1 || version->IsNull(0, 0))
        return QueueError{QueueError::Kind::Version, "",
                          "the schema tarnvex_queue holds no queue version"};
    return static_cast<int>(version->Number(0, 0));
}

// Why a queue of `version` cannot be used by this program, if it cannot.
std::optional<QueueError> VersionProblem(int version) {
    if (version > kQueueVersion)
        return QueueError{QueueError::Kind::Version, "",
                          "the queue was made by a newer program (queue version " +
                              std::to_string(version) + "; this program knows version " +
                              std::to_string(kQueueVersion) + ")"};
    if (version < kQueueVersion)
        return QueueError{QueueError::Kind::Version, "",
                          "the queue has the older version " + std::to_string(version) +
                              ", which this program cannot bring up to date"};
    return std::nullopt;
}

}  // namespace

Outcome<InitOutcome> InitQueue(PgConnection& connection) {
    auto transaction = PgTransaction::Begin(connection);
    if (!transaction)
        return transaction.error();
    if (auto locked = connection.Exec(kInitLock); !locked)
        return locked.error();
    auto present = connection.Exec(
        "SELECT to_regnamespace($1::text) IS NOT NULL,"
        " to_regclass($1::text || '.meta') IS NOT NULL",
        {kQueueSchema});
    if (!present)
        return present.error();
    if (present->Text(0, 0) == "t") {
        if (present->Text(0, 1) != "t")
            return QueueError{QueueError::Kind::Version, "",
                              "the database has a schema tarnvex_queue that is not a queue"};
        auto version = VersionOf(connection, "SELECT version FROM tarnvex_queue.meta");
        if (!version)
            return version.error();
        if (auto problem = VersionProblem(version.value()))
            return *problem;
        return InitOutcome::AlreadyThere;
    }
    for (const char* statement : kTables)
        if (auto made = connection.Exec(statement); !made)
            return made.error();
    for (const char* statement : kRevokes)
        if (auto revoked = connection.Exec(statement); !revoked)
            return revoked.error();
    if (auto versioned = connection.Exec("INSERT INTO tarnvex_queue.meta (version) VALUES ($1)",
                                         {std::to_string(kQueueVersion)});
        !versioned)
        return versioned.error();
    if (auto committed = transaction->Commit(); !committed)
        return committed.error();
    return InitOutcome::Made;
}

Outcome<Done> CheckQueueVersion(PgConnection& connection) {
    auto present = connection.Exec("SELECT to_regprocedure('tarnvex_queue.version()') IS NOT NULL");
    if (!present)
        return present.error();
    if (present->Text(0, 0) != "t")
        return QueueError{QueueError::Kind::Version, "",
                          "the database has no queue (tarnvex-mini-cli queue init makes one)"};
    auto version = VersionOf(connection, "SELECT tarnvex_queue.version()");
    if (!version)
        return version.error();
    if (auto problem = VersionProblem(version.value()))
        return *problem;
    return Done{};
}

const std::vector<const char*>& StationRoleGrants() {
    static const std::vector<const char*> grants = {
        "GRANT USAGE ON SCHEMA tarnvex_queue TO tarnvex_station",
        "GRANT EXECUTE ON FUNCTION tarnvex_queue.version(), tarnvex_queue.settings(),"
        " tarnvex_queue.claim(text, text, text), tarnvex_queue.holder(text),"
        " tarnvex_queue.record(bigint, integer, text, text, text, text, text, text, text),"
        " tarnvex_queue.heartbeat(text), tarnvex_queue.held(text), tarnvex_queue.sweep(),"
        " tarnvex_queue.pending_left() TO tarnvex_station",
    };
    return grants;
}

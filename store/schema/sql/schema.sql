-- The shared store's tables, version 4, in full: what `storeadmin init` makes in an empty
-- database. The store's functions, triggers and row policies are in functions.sql and the
-- roles' rights in grants.sql; together the three files are the whole store. A store of
-- an older version reaches the same by the step files (step-N.sql leads to version N).
-- Every object lives in the schema vossa: one store is one database.
CREATE SCHEMA vossa;

-- The schema's version (one row).
CREATE TABLE vossa.vossa_schema (
    version integer NOT NULL
);

-- The store's identity (made with the schema), its restore epoch (raised by
-- confirm-restore, so that every desk joins again), how long reads are kept (NULL: for
-- ever), the prefix of its roles (<store_name>_desk, _manager, _viewer, and _full_view for
-- viewers who see whole ID numbers and addresses), and how many reads an export may hold
-- before it needs a reason.
CREATE TABLE vossa.vossa_store (
    store_id       uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    created_at     timestamptz NOT NULL DEFAULT now(),
    epoch          bigint NOT NULL DEFAULT 1,
    singleton      boolean NOT NULL DEFAULT true UNIQUE CHECK (singleton),
    retention_days integer CHECK (retention_days > 0),
    store_name     text NOT NULL CHECK (store_name ~ '^[a-z][a-z0-9_]{0,40}$'),
    export_reason_rows integer NOT NULL DEFAULT 100 CHECK (export_reason_rows >= 0)
);

-- One row per desk identity (a station folder's generated id): the login that owns it,
-- its current label, last contact, waiting reads, clock offset, and how many reads the
-- store holds from it (kept by the reads' triggers, so a list of desks counts nothing).
CREATE TABLE vossa.vossa_desks (
    desk_id      text PRIMARY KEY CHECK (desk_id ~ '^[0-9a-f-]{8,64}$'),
    login        name NOT NULL,
    label        text NOT NULL DEFAULT '',
    first_seen   timestamptz NOT NULL DEFAULT now(),
    last_contact timestamptz NOT NULL DEFAULT now(),
    waiting      integer NOT NULL DEFAULT 0,
    clock_offset interval NOT NULL DEFAULT '0',
    reads        bigint NOT NULL DEFAULT 0
);

-- The reads of every desk, partitioned by month of the read time (and a default partition
-- for times no month holds, such as a desk's broken clock). A read is identified by its
-- desk, its time record and the ID number, so sending it again never stores it twice;
-- reads from before desks had identities keep desk_id NULL until their desk claims them.
-- The station label is kept as it was when read. inserted_xid is the transaction that
-- stored the read (set by the server), so that a query's pages and export see exactly the
-- reads its count saw, whatever commits meanwhile. card_checks: the words of the checks the
-- desk made on the card (expired, notyetvalid, minor, mismatch, baddate).
CREATE SEQUENCE vossa.vossa_reads_id_seq;
CREATE TABLE vossa.vossa_reads (
    id             bigint NOT NULL DEFAULT nextval('vossa.vossa_reads_id_seq'),
    station        text NOT NULL,
    stamp          bytea NOT NULL,
    read_at        timestamp(3) NOT NULL,
    base_message   bytea NOT NULL,
    photo          bytea,
    name           text NOT NULL,
    sex            text NOT NULL,
    id_number      text NOT NULL,
    latest_address text NOT NULL DEFAULT '',
    received_at    timestamptz NOT NULL DEFAULT now(),
    desk_id        text,
    read_at_utc    timestamptz,
    clock_flag     boolean NOT NULL DEFAULT false,
    card_kind      text NOT NULL DEFAULT '',
    english_name   text NOT NULL DEFAULT '',
    nationality    text NOT NULL DEFAULT '',
    inserted_xid   xid8 DEFAULT pg_current_xact_id(),
    card_checks    text NOT NULL DEFAULT ''
) PARTITION BY RANGE (read_at);
ALTER SEQUENCE vossa.vossa_reads_id_seq OWNED BY vossa.vossa_reads.id;
CREATE TABLE vossa.vossa_reads_default PARTITION OF vossa.vossa_reads DEFAULT;
ALTER TABLE vossa.vossa_reads ADD PRIMARY KEY (id, read_at);
ALTER TABLE vossa.vossa_reads ADD FOREIGN KEY (desk_id) REFERENCES vossa.vossa_desks (desk_id);
CREATE UNIQUE INDEX vossa_reads_desk_key ON vossa.vossa_reads (desk_id, stamp, id_number, read_at);
CREATE UNIQUE INDEX vossa_reads_legacy_key ON vossa.vossa_reads (station, stamp, id_number, read_at)
    WHERE desk_id IS NULL;
CREATE INDEX vossa_reads_time ON vossa.vossa_reads (read_at, id);
CREATE INDEX vossa_reads_name ON vossa.vossa_reads (name, read_at, id);
CREATE INDEX vossa_reads_id_number ON vossa.vossa_reads (id_number, read_at, id);
CREATE INDEX vossa_reads_sex ON vossa.vossa_reads (sex, read_at, id);
CREATE INDEX vossa_reads_station ON vossa.vossa_reads (station, read_at, id);
CREATE INDEX vossa_reads_flagged ON vossa.vossa_reads (read_at, id) WHERE clock_flag;
CREATE INDEX vossa_reads_english_name ON vossa.vossa_reads (english_name, read_at, id) WHERE english_name <> '';

-- The reads per day, station and sex (and those the server doubts), kept exact by
-- triggers, so that a count over a long window adds up its whole days.
CREATE TABLE vossa.vossa_read_days (
    day     date NOT NULL,
    station text NOT NULL,
    sex     text NOT NULL,
    reads   bigint NOT NULL,
    flagged bigint NOT NULL,
    PRIMARY KEY (day, station, sex)
);
CREATE INDEX vossa_read_days_station ON vossa.vossa_read_days (station, day);

-- The one blacklist as its history gives it, kept by a trigger.
CREATE TABLE vossa.vossa_blacklist (
    id_number text PRIMARY KEY,
    value     text NOT NULL
);

-- The blacklist's history: positions in commit order, the time, login, role and desk as
-- the server saw them. An erasure of a person with the blacklist leaves each of their
-- events as a tombstone ('erased'): its position, time, login, role and desk stay, so
-- that the desks keep following, and the number gives way to the erasure's keyed hash,
-- the value to nothing.
CREATE TABLE vossa.vossa_blacklist_events (
    seq       bigserial PRIMARY KEY,
    id_number text NOT NULL,
    action    text NOT NULL CONSTRAINT vossa_blacklist_events_action_check
                  CHECK (action IN ('add', 'delete', 'erased')),
    value     text NOT NULL DEFAULT '',
    made_at   timestamptz NOT NULL DEFAULT now(),
    login     name NOT NULL DEFAULT session_user,
    desk_id   text REFERENCES vossa.vossa_desks (desk_id),
    role      text NOT NULL CHECK (role IN ('desk', 'manager', 'admin'))
);
CREATE INDEX vossa_blacklist_events_number ON vossa.vossa_blacklist_events (id_number, seq);

-- Who looked at which reads: a line for every query, page, export, photo and lookup of
-- the viewer and the manager, written by the functions that return the rows, and for the
-- administrator's person reports and erasures. Beside the criteria in words, a query's
-- criteria one by one (NULL: not given), so that the looks that may have shown a person's
-- reads can be found again; full_view when whole numbers and addresses were returned.
CREATE TABLE vossa.vossa_access_log (
    seq      bigserial PRIMARY KEY,
    at       timestamptz NOT NULL DEFAULT now(),
    login    name NOT NULL,
    program  text NOT NULL,
    desk     text NOT NULL,
    action   text NOT NULL CONSTRAINT vossa_access_log_action_check
                 CHECK (action IN ('query', 'page', 'export', 'photo', 'lookup', 'person', 'erase')),
    criteria text NOT NULL,
    rows     bigint NOT NULL,
    role     text NOT NULL,
    full_view   boolean NOT NULL DEFAULT false,
    reason      text NOT NULL DEFAULT '',
    window_from timestamp,
    window_to   timestamp,
    id_number   text,
    name        text,
    sex         text,
    station     text
);
CREATE INDEX vossa_access_log_at ON vossa.vossa_access_log (at);

-- The erasures of a person's data: when, by whom and why, and a keyed hash of the number
-- (never the number), so that every desk can blank its own slots of it and a second
-- request can be matched. The key is the store's own secret.
CREATE TABLE vossa.vossa_secrets (
    erasure_key bytea NOT NULL
);
INSERT INTO vossa.vossa_secrets
    VALUES (decode(replace(gen_random_uuid()::text || gen_random_uuid()::text, '-', ''), 'hex'));
CREATE TABLE vossa.vossa_erasures (
    seq            bigserial PRIMARY KEY,
    made_at        timestamptz NOT NULL DEFAULT now(),
    login          name NOT NULL DEFAULT session_user,
    reason         text NOT NULL CHECK (btrim(reason) <> ''),
    number_hash    text NOT NULL,
    reads          bigint NOT NULL,
    with_blacklist boolean NOT NULL
);

-- The row the blacklist's changes queue on.
CREATE TABLE vossa.vossa_locks (
    name text PRIMARY KEY
);
INSERT INTO vossa.vossa_locks VALUES ('blacklist');

-- ---- Blacklist hits and two-desk sightings, for the security console ----

-- How many minutes apart two desks' reads of one number make a two-desk sighting.
ALTER TABLE vossa.vossa_store ADD COLUMN sighting_minutes integer NOT NULL DEFAULT 10
    CHECK (sighting_minutes BETWEEN 1 AND 1440);

-- The console's views are lines of the access log too.
ALTER TABLE vossa.vossa_access_log DROP CONSTRAINT vossa_access_log_action_check;
ALTER TABLE vossa.vossa_access_log ADD CONSTRAINT vossa_access_log_action_check
    CHECK (action IN ('query', 'page', 'export', 'photo', 'lookup', 'person', 'erase', 'alerts', 'figures'));

-- What security is told of: a desk's read of a listed number ('listed', raised by the desk
-- with the entry as the desk matched it), or one number read at two desks within the
-- store's sighting minutes ('sighting', found by the server, with the other read). A hit
-- keeps the read's text and photo, so it shows whatever becomes of the entry or the reads.
-- The desk, its time record and the number identify it, so a desk that sends it again
-- never makes a second. A manager's decision records who, when and a note (the server's
-- login and time). changed_xid is the transaction that made or last changed it, so that a
-- console asks for exactly what changed since it last looked.
CREATE TABLE vossa.vossa_hits (
    id            bigserial PRIMARY KEY,
    kind          text NOT NULL CHECK (kind IN ('listed', 'sighting')),
    desk_id       text NOT NULL REFERENCES vossa.vossa_desks (desk_id),
    station       text NOT NULL,
    stamp         bytea NOT NULL,
    read_at       timestamp(3) NOT NULL,
    read_at_utc   timestamptz,
    id_number     text NOT NULL,
    name          text NOT NULL,
    base_message  bytea NOT NULL,
    photo         bytea,
    entry_value   text NOT NULL DEFAULT '',
    other_desk_id text REFERENCES vossa.vossa_desks (desk_id),
    other_station text,
    other_read_at timestamp(3),
    other_photo   bytea,
    received_at   timestamptz NOT NULL DEFAULT now(),
    decision      text CHECK (decision IN ('pass', 'refuse')),
    decided_at    timestamptz,
    decided_by    name,
    note          text NOT NULL DEFAULT '',
    changed_xid   xid8 NOT NULL DEFAULT pg_current_xact_id()
);
CREATE UNIQUE INDEX vossa_hits_key ON vossa.vossa_hits (kind, desk_id, stamp, id_number);
CREATE INDEX vossa_hits_open ON vossa.vossa_hits (id) WHERE decision IS NULL;
CREATE INDEX vossa_hits_day ON vossa.vossa_hits (read_at, id);
CREATE INDEX vossa_hits_changed ON vossa.vossa_hits (changed_xid);
CREATE INDEX vossa_hits_number ON vossa.vossa_hits (id_number, read_at);

-- Reads of one number from two desks wait here for each other (a row per number, only
-- while a transaction stores such reads), so that two desks reading one card at the same
-- moment still see each other's read.
CREATE TABLE vossa.vossa_sighting_queue (
    id_number text PRIMARY KEY
);

-- The figures of the viewer's 统计 view and of storeadmin report, kept exact by triggers
-- beside the day summary, so that a month's charts add up a few thousand rows instead of
-- counting millions of reads (the hits come from vossa_hits, which holds few).
-- The reads per day, station and hour of the day.
CREATE TABLE vossa.vossa_read_hours (
    day     date NOT NULL,
    station text NOT NULL,
    hour    smallint NOT NULL CHECK (hour BETWEEN 0 AND 23),
    reads   bigint NOT NULL,
    PRIMARY KEY (day, station, hour)
);
-- The reads per day, station, card kind and nationality (empty for the cards without one).
CREATE TABLE vossa.vossa_read_kinds (
    day         date NOT NULL,
    station     text NOT NULL,
    card_kind   text NOT NULL,
    nationality text NOT NULL,
    reads       bigint NOT NULL,
    PRIMARY KEY (day, station, card_kind, nationality)
);

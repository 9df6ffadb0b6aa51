-- Step to version 4: the store in a schema of its own, and the walls between its roles.
-- - Every table moves from public into the schema vossa (its partitions, indexes and owned
--   sequences with it); one store is one database, so two stores on a server share nothing.
-- - The functions, triggers and row policies of the public schema go: functions.sql makes
--   them again inside vossa, with every name qualified and pg_temp last on their path.
-- - vossa_store.store_name: the prefix of the store's roles. A store made by older
--   programs keeps the roles it has (vossa_desk, vossa_manager, vossa_viewer).
-- - The history and the access log record the role an event or a look was made in.
-- - vossa_reads.inserted_xid: the transaction that stored a read, so that a query's pages
--   and export see the reads of its snapshot (older reads have none: visible to all).
-- - Personal data: viewers see masked numbers and addresses unless they hold the full-view
--   role; an export of many reads needs a reason; the access log keeps a query's criteria
--   one by one; erasures of a person's reads are events the desks follow (vossa_erasures,
--   with a keyed hash of the number, whose key is in vossa_secrets); one that takes the
--   blacklist too leaves the number's history events as tombstones ('erased').
-- - vossa_reads.card_checks: the checks a desk made on the card.
-- - vossa_desks.reads: each desk's reads, kept by the reads' triggers.
-- - vossa_locks: the row the blacklist's changes queue on, which no login but the owner
--   can lock (an advisory key could be taken by any login and stall every manager).
CREATE SCHEMA vossa;

DROP POLICY vossa_reads_desk_insert ON public.vossa_reads;
DROP POLICY vossa_reads_read ON public.vossa_reads;
DROP POLICY vossa_events_read ON public.vossa_blacklist_events;
DROP POLICY vossa_events_desk_add ON public.vossa_blacklist_events;
DROP POLICY vossa_events_manager ON public.vossa_blacklist_events;
DROP TRIGGER vossa_reads_received ON public.vossa_reads;
DROP TRIGGER vossa_read_days_added ON public.vossa_reads;
DROP TRIGGER vossa_read_days_removed ON public.vossa_reads;
DROP TRIGGER vossa_blacklist_position ON public.vossa_blacklist_events;
DROP TRIGGER vossa_blacklist_apply ON public.vossa_blacklist_events;
DROP FUNCTION public.vossa_owns_desk(text), public.vossa_reads_received(),
    public.vossa_desk_hello(text, text, timestamptz, integer),
    public.vossa_desk_read_keys(text, timestamp, timestamp), public.vossa_blacklist_position(),
    public.vossa_blacklist_apply(), public.vossa_blacklist_add(text, text, text),
    public.vossa_blacklist_delete(text, text), public.vossa_reads_add_month(date),
    public.vossa_read_days_added(), public.vossa_read_days_removed(),
    public.vossa_count_reads(timestamp, timestamp, text, text, boolean),
    public.vossa_log_access(text, text, text, bigint), public.vossa_expire_reads();

ALTER TABLE public.vossa_schema SET SCHEMA vossa;
ALTER TABLE public.vossa_store SET SCHEMA vossa;
ALTER TABLE public.vossa_desks SET SCHEMA vossa;
ALTER TABLE public.vossa_reads SET SCHEMA vossa;
DO $$
DECLARE
    part regclass;
BEGIN
    FOR part IN SELECT i.inhrelid::regclass FROM pg_catalog.pg_inherits i
                WHERE i.inhparent = 'vossa.vossa_reads'::regclass
    LOOP
        EXECUTE pg_catalog.format('ALTER TABLE %s SET SCHEMA vossa', part);
    END LOOP;
END $$;
ALTER TABLE public.vossa_read_days SET SCHEMA vossa;
ALTER TABLE public.vossa_blacklist SET SCHEMA vossa;
ALTER TABLE public.vossa_blacklist_events SET SCHEMA vossa;
ALTER TABLE public.vossa_access_log SET SCHEMA vossa;

ALTER TABLE vossa.vossa_store ADD COLUMN store_name text NOT NULL DEFAULT 'vossa'
    CHECK (store_name ~ '^[a-z][a-z0-9_]{0,40}$');
ALTER TABLE vossa.vossa_store ALTER COLUMN store_name DROP DEFAULT;

ALTER TABLE vossa.vossa_blacklist_events ADD COLUMN role text NOT NULL DEFAULT 'manager'
    CHECK (role IN ('desk', 'manager', 'admin'));
UPDATE vossa.vossa_blacklist_events SET role = 'desk' WHERE desk_id IS NOT NULL;
ALTER TABLE vossa.vossa_blacklist_events ALTER COLUMN role DROP DEFAULT;

ALTER TABLE vossa.vossa_access_log DROP CONSTRAINT vossa_access_log_action_check;
ALTER TABLE vossa.vossa_access_log ADD CONSTRAINT vossa_access_log_action_check
    CHECK (action IN ('query', 'page', 'export', 'photo', 'lookup'));
ALTER TABLE vossa.vossa_access_log ADD COLUMN role text NOT NULL DEFAULT '';
ALTER TABLE vossa.vossa_access_log ALTER COLUMN role DROP DEFAULT;
ALTER TABLE vossa.vossa_store ADD COLUMN export_reason_rows integer NOT NULL DEFAULT 100
    CHECK (export_reason_rows >= 0);
ALTER TABLE vossa.vossa_access_log DROP CONSTRAINT vossa_access_log_action_check;
ALTER TABLE vossa.vossa_access_log ADD CONSTRAINT vossa_access_log_action_check
    CHECK (action IN ('query', 'page', 'export', 'photo', 'lookup', 'person', 'erase'));
ALTER TABLE vossa.vossa_access_log
    ADD COLUMN full_view boolean NOT NULL DEFAULT false,
    ADD COLUMN reason text NOT NULL DEFAULT '',
    ADD COLUMN window_from timestamp,
    ADD COLUMN window_to timestamp,
    ADD COLUMN id_number text,
    ADD COLUMN name text,
    ADD COLUMN sex text,
    ADD COLUMN station text;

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

ALTER TABLE vossa.vossa_reads ADD COLUMN inserted_xid xid8;
ALTER TABLE vossa.vossa_reads ALTER COLUMN inserted_xid SET DEFAULT pg_current_xact_id();
ALTER TABLE vossa.vossa_reads ADD COLUMN card_checks text NOT NULL DEFAULT '';

ALTER TABLE vossa.vossa_desks ADD COLUMN reads bigint NOT NULL DEFAULT 0;
UPDATE vossa.vossa_desks d SET reads = (SELECT count(*) FROM vossa.vossa_reads r WHERE r.desk_id = d.desk_id);

CREATE TABLE vossa.vossa_locks (
    name text PRIMARY KEY
);
INSERT INTO vossa.vossa_locks VALUES ('blacklist');

-- ---- Blacklist hits and two-desk sightings, for the security console (as in schema.sql) ----
ALTER TABLE vossa.vossa_store ADD COLUMN sighting_minutes integer NOT NULL DEFAULT 10
    CHECK (sighting_minutes BETWEEN 1 AND 1440);
ALTER TABLE vossa.vossa_access_log DROP CONSTRAINT vossa_access_log_action_check;
ALTER TABLE vossa.vossa_access_log ADD CONSTRAINT vossa_access_log_action_check
    CHECK (action IN ('query', 'page', 'export', 'photo', 'lookup', 'person', 'erase', 'alerts', 'figures'));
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
CREATE TABLE vossa.vossa_sighting_queue (
    id_number text PRIMARY KEY
);

-- The figures' kept summaries (per hour of the day, per card kind and nationality),
-- counted from the reads the store holds.
CREATE TABLE vossa.vossa_read_hours (
    day     date NOT NULL,
    station text NOT NULL,
    hour    smallint NOT NULL CHECK (hour BETWEEN 0 AND 23),
    reads   bigint NOT NULL,
    PRIMARY KEY (day, station, hour)
);
CREATE TABLE vossa.vossa_read_kinds (
    day         date NOT NULL,
    station     text NOT NULL,
    card_kind   text NOT NULL,
    nationality text NOT NULL,
    reads       bigint NOT NULL,
    PRIMARY KEY (day, station, card_kind, nationality)
);
INSERT INTO vossa.vossa_read_hours (day, station, hour, reads)
    SELECT r.read_at::date, r.station, extract(hour FROM r.read_at)::smallint, count(*)
    FROM vossa.vossa_reads r GROUP BY 1, 2, 3;
INSERT INTO vossa.vossa_read_kinds (day, station, card_kind, nationality, reads)
    SELECT r.read_at::date, r.station, r.card_kind, r.nationality, count(*)
    FROM vossa.vossa_reads r GROUP BY 1, 2, 3, 4;

-- Erased history events stay as tombstones, so that the desks keep following.
ALTER TABLE vossa.vossa_blacklist_events DROP CONSTRAINT vossa_blacklist_events_action_check;
ALTER TABLE vossa.vossa_blacklist_events ADD CONSTRAINT vossa_blacklist_events_action_check
    CHECK (action IN ('add', 'delete', 'erased'));

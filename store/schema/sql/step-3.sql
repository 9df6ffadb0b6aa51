-- Step to version 3: the reads at a city's scale.
-- - vossa_reads is partitioned by month of its read time (and a default partition for
--   reads whose time no month holds, such as a desk's broken clock), so that a query's
--   window touches only its months and an expired month is dropped whole. A partitioned
--   table's keys must hold the partition key: the read time is a function of the time
--   record, so (desk, time record, number, read time) is the same key as before.
-- - vossa_read_days counts the reads per day, station and sex (and those the server
--   doubts), kept exact by statement triggers, so that a count over a long window adds
--   up its whole days instead of visiting every read.
-- - vossa_access_log: who asked the store for which reads, written by the viewer and the
--   manager through a function, read by the administrator only.
-- - vossa_store.retention_days: how long the server keeps reads (NULL: for ever).
--
-- This file makes the new table beside the old one (renamed vossa_reads_v2). The old
-- table's rows then move into it as they are (receive times and flags included) in batches,
-- each committed on its own, so that an upgrade cut short goes on where it stopped;
-- step-3-finish.sql drops the emptied old table and makes the indexes, the triggers (after
-- the copy) and the rest of version 3.
ALTER TABLE vossa_store ADD COLUMN retention_days integer CHECK (retention_days > 0);

ALTER SEQUENCE vossa_reads_id_seq OWNED BY NONE;
ALTER TABLE vossa_reads RENAME TO vossa_reads_v2;
CREATE TABLE vossa_reads (
    id             bigint NOT NULL DEFAULT nextval('vossa_reads_id_seq'),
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
    nationality    text NOT NULL DEFAULT ''
) PARTITION BY RANGE (read_at);
-- The reads keep their owner (on an old site, the login the desks shared).
DO $$
BEGIN
    EXECUTE format('ALTER TABLE vossa_reads OWNER TO %s',
                   (SELECT relowner::regrole FROM pg_class WHERE oid = 'vossa_reads_v2'::regclass));
END $$;
ALTER SEQUENCE vossa_reads_id_seq OWNED BY vossa_reads.id;
CREATE TABLE vossa_reads_default PARTITION OF vossa_reads DEFAULT;
DO $$
BEGIN
    EXECUTE format('ALTER TABLE vossa_reads_default OWNER TO %s',
                   (SELECT relowner::regrole FROM pg_class WHERE oid = 'vossa_reads'::regclass));
END $$;

-- The partition of the month holding p_day, made when missing (named vossa_reads_YYYYMM).
-- Reads of that month that the default partition took meanwhile move into it. True when
-- it was made.
CREATE FUNCTION vossa_reads_add_month(p_day date) RETURNS boolean
    LANGUAGE plpgsql SET search_path = pg_catalog, public AS $$
DECLARE
    first timestamp := date_trunc('month', p_day);
    next  timestamp := date_trunc('month', p_day) + interval '1 month';
    part  text := 'vossa_reads_' || to_char(p_day, 'YYYYMM');
BEGIN
    IF to_regclass('public.' || part) IS NOT NULL THEN
        RETURN false;
    END IF;
    EXECUTE format('CREATE TABLE public.%I (LIKE vossa_reads INCLUDING DEFAULTS)', part);
    EXECUTE format('ALTER TABLE public.%I OWNER TO %s', part,
                   (SELECT relowner::regrole FROM pg_class WHERE oid = 'vossa_reads'::regclass));
    EXECUTE format('INSERT INTO public.%I SELECT * FROM vossa_reads_default WHERE read_at >= $1 AND read_at < $2', part)
        USING first, next;
    DELETE FROM vossa_reads_default WHERE read_at >= first AND read_at < next;
    EXECUTE format('ALTER TABLE vossa_reads ATTACH PARTITION public.%I FOR VALUES FROM (%L) TO (%L)', part, first, next);
    RETURN true;
END $$;

-- The months of the old reads (within reason: a broken clock's year 1970 stays in the
-- default partition), this month and the next three.
SELECT vossa_reads_add_month(m::date) FROM (
    SELECT DISTINCT date_trunc('month', read_at) AS m FROM vossa_reads_v2
        WHERE read_at >= now() - interval '30 years' AND read_at < now() + interval '1 year'
    UNION SELECT generate_series(date_trunc('month', now()), date_trunc('month', now()) + interval '3 months',
                                 interval '1 month')) months ORDER BY 1;


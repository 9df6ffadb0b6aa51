-- Step to version 1: the reads of every station and the one blacklist. A read is identified by
-- its station, its time record (to the millisecond) and the ID number, so sending it again, or
-- importing an archive that holds it, never stores it twice. The indexes serve the viewer's
-- criteria, each with the time for the window and the order.
CREATE TABLE vossa_reads (
    id             bigserial PRIMARY KEY,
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
    UNIQUE (station, stamp, id_number)
);
CREATE INDEX vossa_reads_time ON vossa_reads (read_at, id);
CREATE INDEX vossa_reads_name ON vossa_reads (name, read_at, id);
CREATE INDEX vossa_reads_id_number ON vossa_reads (id_number, read_at, id);
CREATE INDEX vossa_reads_sex ON vossa_reads (sex, read_at, id);
CREATE INDEX vossa_reads_station ON vossa_reads (station, read_at, id);

CREATE TABLE vossa_blacklist (
    id_number text PRIMARY KEY,
    value     text NOT NULL
);
CREATE FUNCTION vossa_blacklist_changed() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    PERFORM pg_notify('vossa_blacklist', '');
    RETURN NULL;
END $$;
CREATE TRIGGER vossa_blacklist_notify AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE
    ON vossa_blacklist FOR EACH STATEMENT EXECUTE FUNCTION vossa_blacklist_changed();

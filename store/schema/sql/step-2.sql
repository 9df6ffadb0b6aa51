-- Step to version 2: the store's identity and restore epoch, the desks, the blacklist's history,
-- and row-level security for the desks' inserts.
CREATE TABLE vossa_store (
    store_id   uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    created_at timestamptz NOT NULL DEFAULT now(),
    epoch      bigint NOT NULL DEFAULT 1,
    singleton  boolean NOT NULL DEFAULT true UNIQUE CHECK (singleton)
);
INSERT INTO vossa_store DEFAULT VALUES;

CREATE TABLE vossa_desks (
    desk_id      text PRIMARY KEY CHECK (desk_id ~ '^[0-9a-f-]{8,64}$'),
    login        name NOT NULL,
    label        text NOT NULL DEFAULT '',
    first_seen   timestamptz NOT NULL DEFAULT now(),
    last_contact timestamptz NOT NULL DEFAULT now(),
    waiting      integer NOT NULL DEFAULT 0,
    clock_offset interval NOT NULL DEFAULT '0'
);

-- Reads keep their station label as it was when read; the desk identity is the key.
-- Rows from before desks had identities keep desk_id NULL until their desk claims them.
ALTER TABLE vossa_reads
    ADD COLUMN desk_id      text REFERENCES vossa_desks (desk_id),
    ADD COLUMN read_at_utc  timestamptz,
    ADD COLUMN clock_flag   boolean NOT NULL DEFAULT false,
    ADD COLUMN card_kind    text NOT NULL DEFAULT '',
    ADD COLUMN english_name text NOT NULL DEFAULT '',
    ADD COLUMN nationality  text NOT NULL DEFAULT '';
ALTER TABLE vossa_reads DROP CONSTRAINT vossa_reads_station_stamp_id_number_key;
CREATE UNIQUE INDEX vossa_reads_legacy_key ON vossa_reads (station, stamp, id_number) WHERE desk_id IS NULL;
CREATE UNIQUE INDEX vossa_reads_desk_key ON vossa_reads (desk_id, stamp, id_number);
CREATE INDEX vossa_reads_flagged ON vossa_reads (read_at, id) WHERE clock_flag;
CREATE INDEX vossa_reads_english_name ON vossa_reads (english_name, read_at, id) WHERE english_name <> '';

-- True when the calling login owns the desk identity.
CREATE FUNCTION vossa_owns_desk(p_desk_id text) RETURNS boolean
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
    SELECT EXISTS (SELECT 1 FROM vossa_desks WHERE desk_id = p_desk_id AND login = session_user)
$$;

-- The server's receive time is its own, and a read is flagged when its time lies ahead of
-- it, or when its desk's clock was off by more than five minutes at the last contact.
CREATE FUNCTION vossa_reads_received() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
    NEW.received_at := now();
    NEW.clock_flag := coalesce(NEW.read_at_utc > now() + interval '5 minutes', false)
        OR EXISTS (SELECT 1 FROM vossa_desks d WHERE d.desk_id = NEW.desk_id
                   AND abs(extract(epoch FROM d.clock_offset)) > 300);
    RETURN NEW;
END $$;
CREATE TRIGGER vossa_reads_received BEFORE INSERT ON vossa_reads
    FOR EACH ROW EXECUTE FUNCTION vossa_reads_received();

-- A desk's greeting on every connection: registers its identity for the calling login
-- (claiming the reads sent under its label before desks had identities), records its
-- label, waiting reads and clock, and answers with the server's time, the store's
-- identity and epoch, and the blacklist history's last position.
CREATE FUNCTION vossa_desk_hello(p_desk_id text, p_label text, p_desk_now timestamptz, p_waiting integer)
    RETURNS TABLE (server_now timestamptz, store_id uuid, epoch bigint, history_position bigint)
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
    owner name;
BEGIN
    SELECT d.login INTO owner FROM vossa_desks d WHERE d.desk_id = p_desk_id;
    IF owner IS NULL THEN
        INSERT INTO vossa_desks (desk_id, login, label) VALUES (p_desk_id, session_user, p_label);
        UPDATE vossa_reads r SET desk_id = p_desk_id WHERE r.desk_id IS NULL AND r.station = p_label;
    ELSIF owner <> session_user THEN
        RAISE EXCEPTION 'desk % belongs to another login', p_desk_id USING ERRCODE = '42501';
    END IF;
    UPDATE vossa_desks d SET label = p_label, last_contact = now(), waiting = greatest(p_waiting, 0),
        clock_offset = p_desk_now - now()
        WHERE d.desk_id = p_desk_id;
    RETURN QUERY SELECT now(), s.store_id, s.epoch,
        coalesce((SELECT max(e.seq) FROM vossa_blacklist_events e), 0)
        FROM vossa_store s;
END $$;

-- The keys of the reads the server holds for a desk in a time window (its own only), so
-- that a desk can send again what a restored server lacks.
CREATE FUNCTION vossa_desk_read_keys(p_desk_id text, p_from timestamp, p_to timestamp)
    RETURNS TABLE (stamp bytea, id_number text)
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
    IF NOT vossa_owns_desk(p_desk_id) THEN
        RAISE EXCEPTION 'desk % belongs to another login', p_desk_id USING ERRCODE = '42501';
    END IF;
    RETURN QUERY SELECT r.stamp, r.id_number FROM vossa_reads r
        WHERE r.desk_id = p_desk_id AND r.read_at >= p_from AND r.read_at <= p_to;
END $$;

CREATE TABLE vossa_blacklist_events (
    seq       bigserial PRIMARY KEY,
    id_number text NOT NULL,
    action    text NOT NULL CHECK (action IN ('add', 'delete')),
    value     text NOT NULL DEFAULT '',
    made_at   timestamptz NOT NULL DEFAULT now(),
    login     name NOT NULL DEFAULT session_user,
    desk_id   text REFERENCES vossa_desks (desk_id)
);
CREATE INDEX vossa_blacklist_events_number ON vossa_blacklist_events (id_number, seq);

-- Positions are handed out in commit order: a desk that has applied the event at position
-- N must never see an event below N commit later, or it would skip it for good. So every
-- insert waits for the one before to commit, and takes its position only then.
CREATE FUNCTION vossa_blacklist_position() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
    PERFORM pg_advisory_xact_lock(7305419);
    NEW.seq := nextval('vossa_blacklist_events_seq_seq');
    RETURN NEW;
END $$;
CREATE TRIGGER vossa_blacklist_position BEFORE INSERT ON vossa_blacklist_events
    FOR EACH ROW EXECUTE FUNCTION vossa_blacklist_position();

-- The list as the history gives it, and the position announced to every listener.
CREATE FUNCTION vossa_blacklist_apply() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
    IF NEW.action = 'add' THEN
        INSERT INTO vossa_blacklist (id_number, value) VALUES (NEW.id_number, NEW.value)
            ON CONFLICT (id_number) DO NOTHING;
    ELSE
        DELETE FROM vossa_blacklist WHERE id_number = NEW.id_number;
    END IF;
    PERFORM pg_notify('vossa_blacklist', NEW.seq::text);
    RETURN NULL;
END $$;
CREATE TRIGGER vossa_blacklist_apply AFTER INSERT ON vossa_blacklist_events
    FOR EACH ROW EXECUTE FUNCTION vossa_blacklist_apply();
DROP TRIGGER vossa_blacklist_notify ON vossa_blacklist;
DROP FUNCTION vossa_blacklist_changed();

-- The entries of version 1 become the history's first events.
INSERT INTO vossa_blacklist_events (id_number, action, value, made_at)
    SELECT id_number, 'add', value, now() FROM vossa_blacklist ORDER BY id_number;

-- Adding and deleting through the history: an add of a listed number and a delete of one
-- not listed change nothing and record nothing. The caller's rights on the history apply.
CREATE FUNCTION vossa_blacklist_add(p_number text, p_value text, p_desk_id text) RETURNS boolean
    LANGUAGE plpgsql SET search_path = pg_catalog, public AS $$
BEGIN
    PERFORM pg_advisory_xact_lock(7305418, hashtext(p_number));
    IF EXISTS (SELECT 1 FROM vossa_blacklist WHERE id_number = p_number) THEN
        RETURN false;
    END IF;
    INSERT INTO vossa_blacklist_events (id_number, action, value, desk_id)
        VALUES (p_number, 'add', p_value, p_desk_id);
    RETURN true;
END $$;
CREATE FUNCTION vossa_blacklist_delete(p_number text, p_desk_id text) RETURNS boolean
    LANGUAGE plpgsql SET search_path = pg_catalog, public AS $$
BEGIN
    PERFORM pg_advisory_xact_lock(7305418, hashtext(p_number));
    IF NOT EXISTS (SELECT 1 FROM vossa_blacklist WHERE id_number = p_number) THEN
        RETURN false;
    END IF;
    INSERT INTO vossa_blacklist_events (id_number, action, desk_id) VALUES (p_number, 'delete', p_desk_id);
    RETURN true;
END $$;

ALTER TABLE vossa_reads ENABLE ROW LEVEL SECURITY;
CREATE POLICY vossa_reads_desk_insert ON vossa_reads FOR INSERT TO vossa_desk
    WITH CHECK (desk_id IS NOT NULL AND vossa_owns_desk(desk_id));
CREATE POLICY vossa_reads_read ON vossa_reads FOR SELECT TO vossa_viewer, vossa_manager USING (true);

ALTER TABLE vossa_blacklist_events ENABLE ROW LEVEL SECURITY;
CREATE POLICY vossa_events_read ON vossa_blacklist_events FOR SELECT
    TO vossa_desk, vossa_manager, vossa_viewer USING (true);
CREATE POLICY vossa_events_desk_add ON vossa_blacklist_events FOR INSERT TO vossa_desk
    WITH CHECK (action = 'add' AND login = session_user AND desk_id IS NOT NULL AND vossa_owns_desk(desk_id));
CREATE POLICY vossa_events_manager ON vossa_blacklist_events FOR INSERT TO vossa_manager
    WITH CHECK (login = session_user);

-- The store's functions, triggers and row policies, made again after every upgrade (each
-- statement replaces what it makes). Written as PostgreSQL's manual asks of functions that
-- run with their owner's rights: every object named with its schema, and a search path of
-- pg_catalog with pg_temp last, so that nothing a caller creates (a temporary table named
-- like a store table) is ever found in place of the store's own.
--
-- What each role may call is in grants.sql. The role a login acts in comes from its
-- membership, the time and the login from the session: never from an argument.

-- The role the calling login acts in: 'admin' (a superuser), 'manager', 'viewer', 'desk',
-- or NULL for a login of none of the store's roles.
CREATE OR REPLACE FUNCTION vossa.vossa_caller_role() RETURNS text
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
    SELECT CASE
        WHEN (SELECT r.rolsuper FROM pg_catalog.pg_roles r WHERE r.rolname = session_user) THEN 'admin'
        WHEN pg_catalog.pg_has_role(session_user, s.store_name || '_manager', 'MEMBER') THEN 'manager'
        WHEN pg_catalog.pg_has_role(session_user, s.store_name || '_viewer', 'MEMBER') THEN 'viewer'
        WHEN pg_catalog.pg_has_role(session_user, s.store_name || '_desk', 'MEMBER') THEN 'desk'
    END
    FROM vossa.vossa_store s
$$;

-- Refuses a caller whose role is not one of those given; answers the role.
CREATE OR REPLACE FUNCTION vossa.vossa_require_role(VARIADIC p_roles text[]) RETURNS text
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    caller text := vossa.vossa_caller_role();
BEGIN
    IF caller IS NULL OR NOT caller = ANY (p_roles) THEN
        RAISE EXCEPTION 'login % may not do this in the store', session_user USING ERRCODE = '42501';
    END IF;
    RETURN caller;
END $$;

-- True when the calling login owns the desk identity.
CREATE OR REPLACE FUNCTION vossa.vossa_owns_desk(p_desk_id text) RETURNS boolean
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
    SELECT EXISTS (SELECT 1 FROM vossa.vossa_desks d WHERE d.desk_id = p_desk_id AND d.login = session_user)
$$;

-- The server's receive time is its own, and a read is flagged when its time lies ahead of
-- it, or when its desk's clock was off by more than five minutes at the last contact.
CREATE OR REPLACE FUNCTION vossa.vossa_reads_received() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    NEW.received_at := now();
    NEW.inserted_xid := pg_current_xact_id();
    NEW.clock_flag := coalesce(NEW.read_at_utc > now() + interval '5 minutes', false)
        OR EXISTS (SELECT 1 FROM vossa.vossa_desks d WHERE d.desk_id = NEW.desk_id
                   AND abs(extract(epoch FROM d.clock_offset)) > 300);
    RETURN NEW;
END $$;
DROP TRIGGER IF EXISTS vossa_reads_received ON vossa.vossa_reads;
CREATE TRIGGER vossa_reads_received BEFORE INSERT ON vossa.vossa_reads
    FOR EACH ROW EXECUTE FUNCTION vossa.vossa_reads_received();

-- The days' counts follow every insert and delete. Rows are taken in key order, so two
-- desks of one station name never wait for each other crosswise.
CREATE OR REPLACE FUNCTION vossa.vossa_read_days_added() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    INSERT INTO vossa.vossa_read_days AS d (day, station, sex, reads, flagged)
        SELECT a.read_at::date, a.station, a.sex, count(*), count(*) FILTER (WHERE a.clock_flag)
        FROM added a GROUP BY 1, 2, 3 ORDER BY 1, 2, 3
        ON CONFLICT (day, station, sex)
        DO UPDATE SET reads = d.reads + EXCLUDED.reads, flagged = d.flagged + EXCLUDED.flagged;
    UPDATE vossa.vossa_desks d SET reads = d.reads + a.n
        FROM (SELECT x.desk_id, count(*) AS n FROM added x WHERE x.desk_id IS NOT NULL GROUP BY 1) a
        WHERE d.desk_id = a.desk_id;
    RETURN NULL;
END $$;
DROP TRIGGER IF EXISTS vossa_read_days_added ON vossa.vossa_reads;
CREATE TRIGGER vossa_read_days_added AFTER INSERT ON vossa.vossa_reads
    REFERENCING NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION vossa.vossa_read_days_added();

CREATE OR REPLACE FUNCTION vossa.vossa_read_days_removed() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    UPDATE vossa.vossa_read_days d SET reads = d.reads - r.reads, flagged = d.flagged - r.flagged
        FROM (SELECT o.read_at::date AS day, o.station, o.sex, count(*) AS reads,
                     count(*) FILTER (WHERE o.clock_flag) AS flagged
              FROM removed o GROUP BY 1, 2, 3) r
        WHERE d.day = r.day AND d.station = r.station AND d.sex = r.sex;
    DELETE FROM vossa.vossa_read_days d WHERE d.reads <= 0;
    UPDATE vossa.vossa_desks d SET reads = d.reads - r.n
        FROM (SELECT o.desk_id, count(*) AS n FROM removed o WHERE o.desk_id IS NOT NULL GROUP BY 1) r
        WHERE d.desk_id = r.desk_id;
    RETURN NULL;
END $$;
DROP TRIGGER IF EXISTS vossa_read_days_removed ON vossa.vossa_reads;
CREATE TRIGGER vossa_read_days_removed AFTER DELETE ON vossa.vossa_reads
    REFERENCING OLD TABLE AS removed FOR EACH STATEMENT EXECUTE FUNCTION vossa.vossa_read_days_removed();

-- A desk inserts reads only as a desk it owns (the grants let only desks insert).
ALTER TABLE vossa.vossa_reads ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS vossa_reads_desk_insert ON vossa.vossa_reads;
CREATE POLICY vossa_reads_desk_insert ON vossa.vossa_reads FOR INSERT
    WITH CHECK (desk_id IS NOT NULL AND vossa.vossa_owns_desk(desk_id));

-- A desk's greeting on every connection: registers its identity for the calling login
-- (claiming the reads sent under its label before desks had identities), records its
-- label, waiting reads and clock, and answers with the server's time, the store's
-- identity and epoch, and the blacklist history's last position.
CREATE OR REPLACE FUNCTION vossa.vossa_desk_hello(p_desk_id text, p_label text, p_desk_now timestamptz,
                                                  p_waiting integer)
    RETURNS TABLE (server_now timestamptz, store_id uuid, epoch bigint, history_position bigint)
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    owner name;
    claimed bigint;
BEGIN
    PERFORM vossa.vossa_require_role('desk', 'admin');
    SELECT d.login INTO owner FROM vossa.vossa_desks d WHERE d.desk_id = p_desk_id;
    IF owner IS NULL THEN
        INSERT INTO vossa.vossa_desks (desk_id, login, label) VALUES (p_desk_id, session_user, p_label);
        UPDATE vossa.vossa_reads r SET desk_id = p_desk_id WHERE r.desk_id IS NULL AND r.station = p_label;
        GET DIAGNOSTICS claimed = ROW_COUNT;
        UPDATE vossa.vossa_desks d SET reads = claimed WHERE d.desk_id = p_desk_id;
    ELSIF owner <> session_user THEN
        RAISE EXCEPTION 'desk % belongs to another login', p_desk_id USING ERRCODE = '42501';
    END IF;
    UPDATE vossa.vossa_desks d SET label = p_label, last_contact = now(), waiting = greatest(p_waiting, 0),
        clock_offset = p_desk_now - now()
        WHERE d.desk_id = p_desk_id;
    RETURN QUERY SELECT now(), s.store_id, s.epoch,
        coalesce((SELECT max(e.seq) FROM vossa.vossa_blacklist_events e), 0)
        FROM vossa.vossa_store s;
END $$;

-- The keys of the reads the server holds for a desk in a time window (its own only), so
-- that a desk can send again what a restored server lacks.
CREATE OR REPLACE FUNCTION vossa.vossa_desk_read_keys(p_desk_id text, p_from timestamp, p_to timestamp)
    RETURNS TABLE (stamp bytea, id_number text)
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    IF NOT vossa.vossa_owns_desk(p_desk_id) THEN
        RAISE EXCEPTION 'desk % belongs to another login', p_desk_id USING ERRCODE = '42501';
    END IF;
    RETURN QUERY SELECT r.stamp, r.id_number FROM vossa.vossa_reads r
        WHERE r.desk_id = p_desk_id AND r.read_at >= p_from AND r.read_at <= p_to;
END $$;

-- Waits for the changes of the history before this one to commit, on a row only the owner
-- can lock. A desk's own change holds it for milliseconds; a desk that keeps it longer
-- (a transaction left open after its add) would stall every manager, so a manager that
-- has waited half a second ends that desk's session (its transaction rolls back, and the
-- desk sends its entry again when it reconnects). The holder is the desk whose transaction
-- locked the row, or, when it locked it in a savepoint of its own, the desks whose open
-- transactions are at least as old as that lock.
CREATE OR REPLACE FUNCTION vossa.vossa_blacklist_queue(p_caller text) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    wait text := current_setting('lock_timeout');
    locker xid;
    desk_role text := (SELECT s.store_name FROM vossa.vossa_store s) || '_desk';
    holder record;
BEGIN
    IF p_caller = 'desk' THEN
        PERFORM 1 FROM vossa.vossa_locks l WHERE l.name = 'blacklist' FOR UPDATE;
        RETURN;
    END IF;
    PERFORM set_config('lock_timeout', '500ms', true);
    BEGIN
        PERFORM 1 FROM vossa.vossa_locks l WHERE l.name = 'blacklist' FOR UPDATE;
    EXCEPTION WHEN lock_not_available THEN
        locker := (SELECT l.xmax FROM vossa.vossa_locks l WHERE l.name = 'blacklist');
        FOR holder IN
            SELECT a.pid, a.usename FROM pg_stat_activity a
            WHERE a.backend_xid IS NOT NULL AND a.pid <> pg_backend_pid()
              AND (a.backend_xid = locker
                   OR (NOT EXISTS (SELECT 1 FROM pg_stat_activity b WHERE b.backend_xid = locker)
                       AND age(a.backend_xid) >= age(locker)))
              AND pg_has_role(a.usename, desk_role, 'MEMBER')
              AND NOT (SELECT r.rolsuper FROM pg_roles r WHERE r.rolname = a.usename)
        LOOP
            RAISE LOG 'vossa: ending the session of desk login % (pid %), which kept the blacklist locked',
                holder.usename, holder.pid;
            PERFORM pg_terminate_backend(holder.pid);
        END LOOP;
        PERFORM set_config('lock_timeout', wait, true);
        PERFORM 1 FROM vossa.vossa_locks l WHERE l.name = 'blacklist' FOR UPDATE;
    END;
    PERFORM set_config('lock_timeout', wait, true);
END $$;

-- Positions are handed out in commit order: a desk that has applied the event at position
-- N must never see an event below N commit later, or it would skip it for good. So every
-- change of the history waits for the one before to commit, on a row only the owner can
-- lock, and takes its position only then. The time and the login are the server's.
CREATE OR REPLACE FUNCTION vossa.vossa_blacklist_position() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    PERFORM 1 FROM vossa.vossa_locks l WHERE l.name = 'blacklist' FOR UPDATE;
    NEW.seq := nextval('vossa.vossa_blacklist_events_seq_seq');
    NEW.made_at := now();
    NEW.login := session_user;
    RETURN NEW;
END $$;
DROP TRIGGER IF EXISTS vossa_blacklist_position ON vossa.vossa_blacklist_events;
CREATE TRIGGER vossa_blacklist_position BEFORE INSERT ON vossa.vossa_blacklist_events
    FOR EACH ROW EXECUTE FUNCTION vossa.vossa_blacklist_position();

-- The list as the history gives it, and the position announced to every listener.
CREATE OR REPLACE FUNCTION vossa.vossa_blacklist_apply() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    IF NEW.action = 'add' THEN
        INSERT INTO vossa.vossa_blacklist (id_number, value) VALUES (NEW.id_number, NEW.value)
            ON CONFLICT (id_number) DO NOTHING;
    ELSE
        DELETE FROM vossa.vossa_blacklist b WHERE b.id_number = NEW.id_number;
    END IF;
    PERFORM pg_notify('vossa_blacklist', NEW.seq::text);
    RETURN NULL;
END $$;
DROP TRIGGER IF EXISTS vossa_blacklist_apply ON vossa.vossa_blacklist_events;
CREATE TRIGGER vossa_blacklist_apply AFTER INSERT ON vossa.vossa_blacklist_events
    FOR EACH ROW EXECUTE FUNCTION vossa.vossa_blacklist_apply();

-- Everyone who may read the history reads all of it (the grants say who).
ALTER TABLE vossa.vossa_blacklist_events ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS vossa_events_read ON vossa.vossa_blacklist_events;
CREATE POLICY vossa_events_read ON vossa.vossa_blacklist_events FOR SELECT USING (true);

-- One change of the history, by a desk (as a desk its login owns), a manager or the
-- administrator (as no desk). The caller waits for the changes before it, then finds the
-- number listed or not: an add of a listed number and a delete of one not listed change
-- nothing and record nothing.
CREATE OR REPLACE FUNCTION vossa.vossa_blacklist_change(p_action text, p_number text, p_value text,
                                                        p_desk_id text, p_roles text[])
    RETURNS boolean LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    caller text := vossa.vossa_require_role(VARIADIC p_roles);
    desk text := NULL;
BEGIN
    IF caller = 'desk' THEN
        IF p_desk_id IS NULL OR NOT vossa.vossa_owns_desk(p_desk_id) THEN
            RAISE EXCEPTION 'desk % belongs to another login', p_desk_id USING ERRCODE = '42501';
        END IF;
        desk := p_desk_id;
    ELSIF caller = 'admin' THEN
        desk := (SELECT d.desk_id FROM vossa.vossa_desks d WHERE d.desk_id = p_desk_id);
    END IF;
    PERFORM vossa.vossa_blacklist_queue(caller);
    IF EXISTS (SELECT 1 FROM vossa.vossa_blacklist b WHERE b.id_number = p_number) = (p_action = 'add') THEN
        RETURN false;
    END IF;
    INSERT INTO vossa.vossa_blacklist_events (id_number, action, value, desk_id, role)
        VALUES (p_number, p_action, CASE WHEN p_action = 'add' THEN p_value ELSE '' END, desk, caller);
    RETURN true;
END $$;
CREATE OR REPLACE FUNCTION vossa.vossa_blacklist_add(p_number text, p_value text, p_desk_id text) RETURNS boolean
    LANGUAGE sql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
    SELECT vossa.vossa_blacklist_change('add', p_number, p_value, p_desk_id, ARRAY['desk', 'manager', 'admin'])
$$;
CREATE OR REPLACE FUNCTION vossa.vossa_blacklist_delete(p_number text, p_desk_id text) RETURNS boolean
    LANGUAGE sql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
    SELECT vossa.vossa_blacklist_change('delete', p_number, '', p_desk_id, ARRAY['manager', 'admin'])
$$;

-- The partition of the month holding p_day, made when missing (named vossa_reads_YYYYMM).
-- Reads of that month that the default partition took meanwhile move into it. True when
-- it was made. The administrator's (storeadmin maintain).
CREATE OR REPLACE FUNCTION vossa.vossa_reads_add_month(p_day date) RETURNS boolean
    LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    first timestamp := date_trunc('month', p_day);
    next  timestamp := date_trunc('month', p_day) + interval '1 month';
    part  text := 'vossa_reads_' || to_char(p_day, 'YYYYMM');
BEGIN
    IF to_regclass('vossa.' || part) IS NOT NULL THEN
        RETURN false;
    END IF;
    EXECUTE format('CREATE TABLE vossa.%I (LIKE vossa.vossa_reads INCLUDING DEFAULTS)', part);
    EXECUTE format('ALTER TABLE vossa.%I OWNER TO %s', part,
                   (SELECT c.relowner::regrole FROM pg_class c WHERE c.oid = 'vossa.vossa_reads'::regclass));
    EXECUTE format('INSERT INTO vossa.%I SELECT * FROM vossa.vossa_reads_default WHERE read_at >= $1 AND read_at < $2',
                   part) USING first, next;
    DELETE FROM vossa.vossa_reads_default r WHERE r.read_at >= first AND r.read_at < next;
    EXECUTE format('ALTER TABLE vossa.vossa_reads ATTACH PARTITION vossa.%I FOR VALUES FROM (%L) TO (%L)',
                   part, first, next);
    RETURN true;
END $$;

-- Removes the reads older than the retention (whole days before today's date less the
-- days kept): expired months are dropped whole, the rest deleted. Answers how many reads
-- went and how many months were dropped; nothing when no retention is set.
CREATE OR REPLACE FUNCTION vossa.vossa_expire_reads() RETURNS TABLE (removed bigint, months integer)
    LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    keep integer := (SELECT s.retention_days FROM vossa.vossa_store s);
    cutoff timestamp;
    part record;
    gone bigint := 0;
    dropped integer := 0;
    deleted bigint;
BEGIN
    IF keep IS NULL THEN
        RETURN QUERY SELECT 0::bigint, 0;
        RETURN;
    END IF;
    cutoff := (current_date - keep)::timestamp;
    FOR part IN
        SELECT c.relname AS name, to_date(substr(c.relname, 13), 'YYYYMM')::timestamp AS first
        FROM pg_inherits i JOIN pg_class c ON c.oid = i.inhrelid
        WHERE i.inhparent = 'vossa.vossa_reads'::regclass AND c.relname ~ '^vossa_reads_[0-9]{6}$'
        ORDER BY 2
    LOOP
        CONTINUE WHEN part.first + interval '1 month' > cutoff;
        gone := gone + coalesce((SELECT sum(d.reads) FROM vossa.vossa_read_days d
                                 WHERE d.day >= part.first AND d.day < part.first + interval '1 month'), 0);
        EXECUTE format('UPDATE vossa.vossa_desks d SET reads = d.reads - c.n FROM (SELECT desk_id, count(*) AS n'
                       ' FROM vossa.%I WHERE desk_id IS NOT NULL GROUP BY 1) c WHERE d.desk_id = c.desk_id', part.name);
        EXECUTE format('DROP TABLE vossa.%I', part.name);
        DELETE FROM vossa.vossa_read_days d WHERE d.day >= part.first AND d.day < part.first + interval '1 month';
        DELETE FROM vossa.vossa_read_hours h WHERE h.day >= part.first AND h.day < part.first + interval '1 month';
        DELETE FROM vossa.vossa_read_kinds k WHERE k.day >= part.first AND k.day < part.first + interval '1 month';
        dropped := dropped + 1;
    END LOOP;
    DELETE FROM vossa.vossa_reads r WHERE r.read_at < cutoff;
    GET DIAGNOSTICS deleted = ROW_COUNT;
    RETURN QUERY SELECT gone + deleted, dropped;
END $$;

-- Whether the caller sees whole ID numbers and addresses: the administrator, and viewers
-- given the full-view role. Everyone else sees them masked.
CREATE OR REPLACE FUNCTION vossa.vossa_caller_full_view() RETURNS boolean
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
    SELECT coalesce(vossa.vossa_caller_role() = 'admin', false)
        OR pg_catalog.pg_has_role(session_user, s.store_name || '_full_view', 'MEMBER')
    FROM vossa.vossa_store s
$$;

-- A line of the access log. Only the desk label, the criteria and the reason are the
-- caller's words (bounded); the login, role, program (a viewer's is norlen, a manager's
-- blacklist), whether whole values were returned, and the time are the server's. The same
-- line goes to the server's own log, which a caller's rollback cannot take back.
CREATE OR REPLACE FUNCTION vossa.vossa_write_access(p_action text, p_desk text, p_criteria text, p_rows bigint,
                                                    p_from timestamp DEFAULT NULL, p_to timestamp DEFAULT NULL,
                                                    p_id_number text DEFAULT NULL, p_name text DEFAULT NULL,
                                                    p_sex text DEFAULT NULL, p_station text DEFAULT NULL,
                                                    p_reason text DEFAULT '')
    RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    caller text := vossa.vossa_caller_role();
    -- An administrator may change anything anyway: its session names its program.
    program text := CASE caller WHEN 'viewer' THEN 'norlen' WHEN 'manager' THEN 'blacklist'
                    ELSE left(current_setting('application_name'), 64) END;
    desk text := left(coalesce(p_desk, ''), 64);
    criteria text := left(coalesce(p_criteria, ''), 1000);
    reason text := left(coalesce(p_reason, ''), 500);
    whole boolean := caller = 'manager' OR vossa.vossa_caller_full_view();
BEGIN
    -- A standby cannot write: its read needs the line written on the primary first.
    IF pg_is_in_recovery() THEN
        PERFORM vossa.vossa_standby_access(p_action, desk, criteria, p_rows, p_from, p_to, left(p_id_number, 64),
                                           left(p_name, 64), left(p_sex, 8), left(p_station, 64), reason);
        RETURN;
    END IF;
    INSERT INTO vossa.vossa_access_log (login, program, desk, action, criteria, rows, role, full_view, reason,
                                        window_from, window_to, id_number, name, sex, station)
        VALUES (session_user, program, desk, p_action, criteria, p_rows, coalesce(caller, ''), whole, reason,
                p_from, p_to, left(p_id_number, 64), left(p_name, 64), left(p_sex, 8), left(p_station, 64));
    RAISE LOG 'vossa access: login=% role=% action=% desk=% rows=% full=% criteria=% reason=%',
        session_user, caller, p_action, desk, p_rows, whole, criteria, reason;
END $$;

-- An ID number as a masked login sees it: the first six and the last four characters of an
-- 18-character number, the first three and the last four of a foreigner's 15-character one.
CREATE OR REPLACE FUNCTION vossa.vossa_mask_number(p_number text) RETURNS text
    LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, pg_temp AS $$
    SELECT CASE
        WHEN length(p_number) >= 18 THEN left(p_number, 6) || repeat('*', length(p_number) - 10) || right(p_number, 4)
        WHEN length(p_number) = 15 THEN left(p_number, 3) || repeat('*', 8) || right(p_number, 4)
        WHEN length(p_number) > 4 THEN repeat('*', length(p_number) - 4) || right(p_number, 4)
        ELSE repeat('*', length(p_number))
    END
$$;

-- ASCII text as the card's UTF-16 little-endian bytes.
CREATE OR REPLACE FUNCTION vossa.vossa_ucs2(p_text text) RETURNS bytea
    LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, pg_temp AS $$
    SELECT decode(regexp_replace(encode(convert_to(p_text, 'UTF8'), 'hex'), '(..)', '\100', 'g'), 'hex')
$$;

-- A card's text block as a masked login receives it: the number masked where it stands,
-- and the address of a resident card or residence permit cut to its first six characters.
CREATE OR REPLACE FUNCTION vossa.vossa_mask_message(p_message bytea, p_number text) RETURNS bytea
    LANGUAGE plpgsql IMMUTABLE SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    masked bytea := p_message;
    at integer;
BEGIN
    IF p_number <> '' AND p_number ~ '^[ -~]+$' THEN
        at := position(vossa.vossa_ucs2(p_number) IN masked);
        IF at > 0 THEN
            masked := overlay(masked PLACING vossa.vossa_ucs2(vossa.vossa_mask_number(p_number)) FROM at);
        END IF;
    END IF;
    -- Bytes 52 to 121 hold the address; the kind at byte 248 is blank, zero or J.
    IF length(masked) >= 250 AND get_byte(masked, 248) IN (0, 32, 74) AND get_byte(masked, 249) = 0 THEN
        masked := overlay(masked PLACING decode(repeat('2000', 29), 'hex') FROM 65 FOR 58);
    END IF;
    RETURN masked;
END $$;

-- The viewer's criteria as one WHERE clause over vossa.vossa_reads, with fixed parameter
-- numbers: $1 from, $2 to (excluded), $3 name, $4 English name, $5 ID number, $6 sex,
-- $7 station, $8 the query's snapshot, $9 and $10 the key a page continues from, $11 the
-- page size. Each criterion given adds its own piece, so the planner takes its index.
CREATE OR REPLACE FUNCTION vossa.vossa_reads_where(p_name text, p_id_number text, p_sex text, p_station text,
                                                   p_flagged boolean, p_snapshot pg_snapshot)
    RETURNS text LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, pg_temp AS $$
    SELECT ' WHERE read_at >= $1 AND read_at < $2'
        || CASE WHEN p_name IS NOT NULL THEN ' AND (name = $3 OR english_name = $4)' ELSE '' END
        || CASE WHEN p_id_number IS NOT NULL THEN ' AND id_number = $5' ELSE '' END
        || CASE WHEN p_sex IS NOT NULL THEN ' AND sex = $6' ELSE '' END
        || CASE WHEN p_station IS NOT NULL THEN ' AND station = $7' ELSE '' END
        || CASE WHEN p_flagged THEN ' AND clock_flag' ELSE '' END
        || CASE WHEN p_snapshot IS NOT NULL
                THEN ' AND (inserted_xid IS NULL OR pg_visible_in_snapshot(inserted_xid, $8))' ELSE '' END
$$;

-- The columns of a read as the viewer shows it, masked unless p_whole. The time's text has
-- a name of its own: named read_at it would be what ORDER BY read_at sorts by, and a sort
-- of the text can use no index.
CREATE OR REPLACE FUNCTION vossa.vossa_read_columns(p_whole boolean) RETURNS text
    LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, pg_temp AS $$
    SELECT 'id, station, stamp, '
        || CASE WHEN p_whole THEN 'base_message, latest_address'
                ELSE 'vossa.vossa_mask_message(base_message, id_number), left(latest_address, 6)' END
        || ', photo IS NOT NULL, read_at::text AS read_at_text, clock_flag FROM vossa.vossa_reads'
$$;

-- The reads in [p_from, p_to), of a station and a sex when given (NULL: any), only the
-- doubted ones when p_flagged: the whole days inside the window from their counts, the
-- part days at its edges from the reads themselves.
CREATE OR REPLACE FUNCTION vossa.vossa_count_reads(p_from timestamp, p_to timestamp, p_station text, p_sex text,
                                                   p_flagged boolean)
    RETURNS bigint LANGUAGE plpgsql STABLE SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    first_whole date := CASE WHEN p_from = p_from::date THEN p_from::date ELSE p_from::date + 1 END;
    after_whole date := p_to::date;
    criteria text := '';
    total bigint := 0;
    part bigint;
BEGIN
    IF p_to <= p_from THEN
        RETURN 0;
    END IF;
    IF p_station IS NOT NULL THEN
        criteria := criteria || ' AND station = $3';
    END IF;
    IF p_sex IS NOT NULL THEN
        criteria := criteria || ' AND sex = $4';
    END IF;
    IF first_whole >= after_whole THEN
        EXECUTE 'SELECT count(*) FROM vossa.vossa_reads WHERE read_at >= $1 AND read_at < $2' || criteria ||
                CASE WHEN p_flagged THEN ' AND clock_flag' ELSE '' END
            INTO total USING p_from, p_to, p_station, p_sex;
        RETURN total;
    END IF;
    EXECUTE 'SELECT coalesce(sum(' || CASE WHEN p_flagged THEN 'flagged' ELSE 'reads' END ||
            '), 0) FROM vossa.vossa_read_days WHERE day >= $1 AND day < $2' || criteria
        INTO total USING first_whole, after_whole, p_station, p_sex;
    EXECUTE 'SELECT count(*) FROM vossa.vossa_reads WHERE ((read_at >= $1 AND read_at < $5) OR (read_at >= $6 AND read_at < $2))'
            || criteria || CASE WHEN p_flagged THEN ' AND clock_flag' ELSE '' END
        INTO part USING p_from, p_to, p_station, p_sex, first_whole::timestamp, after_whole::timestamp;
    RETURN total + part;
END $$;

-- A query of the viewer: its snapshot (the pages and the export see the reads it saw) and
-- how many reads match, on a first row whose id is NULL; then the first page. Its line in
-- the access log is written with it. Run it in a REPEATABLE READ transaction, so that the
-- count (partly from the day summary), the page and the snapshot are one view.
CREATE OR REPLACE FUNCTION vossa.vossa_query_reads(p_desk text, p_criteria text, p_from timestamp, p_to timestamp,
                                                   p_name text, p_english text, p_id_number text, p_sex text,
                                                   p_station text, p_flagged boolean, p_limit integer)
    RETURNS TABLE (total bigint, snapshot text, id bigint, station text, stamp bytea, base_message bytea,
                   latest_address text, has_photo boolean, read_at_text text, clock_flag boolean)
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    seen pg_snapshot := pg_current_snapshot();
    matches bigint;
    filter text;
BEGIN
    PERFORM vossa.vossa_require_role('viewer', 'admin');
    filter := vossa.vossa_reads_where(p_name, p_id_number, p_sex, p_station, p_flagged, NULL);
    IF p_name IS NULL AND p_id_number IS NULL THEN
        matches := vossa.vossa_count_reads(p_from, p_to, p_station, p_sex, p_flagged);
    ELSE
        EXECUTE 'SELECT count(*) FROM vossa.vossa_reads' || filter INTO matches
            USING p_from, p_to, p_name, p_english, p_id_number, p_sex, p_station;
    END IF;
    PERFORM vossa.vossa_write_access('query', p_desk, p_criteria, matches, p_from, p_to, p_id_number, p_name, p_sex,
                                     p_station);
    RETURN QUERY SELECT matches, seen::text, NULL::bigint, NULL::text, NULL::bytea, NULL::bytea, NULL::text,
                        NULL::boolean, NULL::text, NULL::boolean;
    RETURN QUERY EXECUTE 'SELECT NULL::bigint, NULL::text, ' || vossa.vossa_read_columns(vossa.vossa_caller_full_view())
                         || filter ||
                         ' ORDER BY read_at, id LIMIT $11'
        USING p_from, p_to, p_name, p_english, p_id_number, p_sex, p_station, NULL::pg_snapshot, NULL::timestamp,
              NULL::bigint, p_limit;
END $$;

-- A page of a query's reads next to a key (from the first match when there is none),
-- forwards or backwards in the pages' order (backwards the server walks the same index
-- from the other end; the caller turns the page round), or with p_action 'export' every
-- match in time order; an export of more reads than the store's export_reason_rows needs
-- a reason. The pages' order is time, or with p_sort a column of the read (then time and
-- number), descending with p_descending; a page may begin p_offset reads past the key,
-- for a jump to a page of the middle. Its line in the access log is written with it.
CREATE OR REPLACE FUNCTION vossa.vossa_page_reads(p_action text, p_desk text, p_criteria text, p_from timestamp,
                                                  p_to timestamp, p_name text, p_english text, p_id_number text,
                                                  p_sex text, p_station text, p_flagged boolean, p_snapshot pg_snapshot,
                                                  p_after_at timestamp, p_after_id bigint, p_backward boolean,
                                                  p_limit integer, p_reason text DEFAULT '', p_sort text DEFAULT NULL,
                                                  p_descending boolean DEFAULT false, p_offset bigint DEFAULT 0)
    RETURNS TABLE (id bigint, station text, stamp bytea, base_message bytea, latest_address text,
                   has_photo boolean, read_at_text text, clock_flag boolean)
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    whole boolean := vossa.vossa_caller_full_view();
    sql text := 'SELECT ' || vossa.vossa_read_columns(whole) ||
                vossa.vossa_reads_where(p_name, p_id_number, p_sex, p_station, p_flagged, p_snapshot);
    -- The sort column (each has an index led by it, or is sorted as the plain statement
    -- would sort it). A masked caller's numbers and addresses sort as the caller sees them,
    -- so that their order tells nothing of what the mask hides.
    sorted text := CASE coalesce(p_sort, 'read_at') WHEN 'read_at' THEN '' WHEN 'clock_flag' THEN 'clock_flag'
                   WHEN 'name' THEN 'name' WHEN 'sex' THEN 'sex'
                   WHEN 'id_number' THEN CASE WHEN whole THEN 'id_number' ELSE 'vossa.vossa_mask_number(id_number)' END
                   WHEN 'latest_address' THEN CASE WHEN whole THEN 'latest_address' ELSE 'left(latest_address, 6)' END
                   WHEN 'station' THEN 'station' WHEN 'card_kind' THEN 'card_kind'
                   WHEN 'english_name' THEN 'english_name' WHEN 'nationality' THEN 'nationality' END;
    reversed boolean := coalesce(p_descending, false) <> coalesce(p_backward, false);
    direction text := CASE WHEN reversed THEN ' DESC' ELSE '' END;
    after_value text;
    returned bigint;
BEGIN
    PERFORM vossa.vossa_require_role('viewer', 'admin');
    IF p_action NOT IN ('page', 'export') THEN
        RAISE EXCEPTION 'unknown action %', p_action USING ERRCODE = '22023';
    END IF;
    IF sorted IS NULL OR (p_action = 'export' AND sorted <> '') THEN
        RAISE EXCEPTION 'unknown order %', p_sort USING ERRCODE = '22023';
    END IF;
    IF p_after_at IS NOT NULL AND sorted = '' THEN
        sql := sql || CASE WHEN reversed THEN ' AND (read_at, id) < ($9, $10)' ELSE ' AND (read_at, id) > ($9, $10)' END;
    ELSIF p_after_at IS NOT NULL THEN
        -- The key's value in the sort column, from the key's read itself.
        EXECUTE 'SELECT ' || sorted || '::text FROM vossa.vossa_reads WHERE id = $1 AND read_at = $2'
            INTO after_value USING p_after_id, p_after_at;
        sql := sql || ' AND (' || sorted || ', read_at, id) ' || CASE WHEN reversed THEN '<' ELSE '>' END ||
               CASE WHEN sorted = 'clock_flag' THEN ' ($12::boolean, $9, $10)' ELSE ' ($12, $9, $10)' END;
    END IF;
    sql := sql || ' ORDER BY ' || CASE WHEN sorted = '' THEN '' ELSE sorted || direction || ', ' END ||
           'read_at' || direction || ', id' || direction;
    IF p_action = 'page' THEN
        sql := sql || ' LIMIT $11 OFFSET $13';
    END IF;
    RETURN QUERY EXECUTE sql
        USING p_from, p_to, p_name, p_english, p_id_number, p_sex, p_station, p_snapshot, p_after_at, p_after_id,
              p_limit, after_value, greatest(coalesce(p_offset, 0), 0);
    GET DIAGNOSTICS returned = ROW_COUNT;
    IF p_action = 'export' AND btrim(coalesce(p_reason, '')) = ''
       AND returned > (SELECT s.export_reason_rows FROM vossa.vossa_store s) THEN
        RAISE EXCEPTION 'an export of % reads needs a reason', returned USING ERRCODE = '22023';
    END IF;
    PERFORM vossa.vossa_write_access(p_action, p_desk, p_criteria, returned, p_from, p_to, p_id_number, p_name, p_sex,
                                     p_station, p_reason);
END $$;

-- The photo of one read (NULL when it has none), with its line in the access log.
CREATE OR REPLACE FUNCTION vossa.vossa_read_photo(p_desk text, p_id bigint) RETURNS bytea
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    found bytea;
BEGIN
    PERFORM vossa.vossa_require_role('viewer', 'admin');
    found := (SELECT r.photo FROM vossa.vossa_reads r WHERE r.id = p_id);
    PERFORM vossa.vossa_write_access('photo', p_desk, 'read ' || p_id, CASE WHEN found IS NULL THEN 0 ELSE 1 END);
    RETURN found;
END $$;

-- The manager's lookup: the most recent read of an ID number at any station with its
-- photo, and its line in the access log. A read counts as made no later than the server
-- received it, so a desk whose clock runs ahead cannot make its read the latest. Reads
-- from before desks sent their time in UTC have only the desk's local time, taken in the
-- server's time zone.
CREATE OR REPLACE FUNCTION vossa.vossa_latest_read(p_desk text, p_id_number text)
    RETURNS TABLE (id bigint, station text, stamp bytea, base_message bytea, latest_address text,
                   has_photo boolean, read_at_text text, clock_flag boolean, photo bytea)
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    returned bigint;
BEGIN
    PERFORM vossa.vossa_require_role('manager', 'admin');
    RETURN QUERY SELECT r.id, r.station, r.stamp, r.base_message, r.latest_address, r.photo IS NOT NULL,
                        r.read_at::text, r.clock_flag, r.photo
        FROM vossa.vossa_reads r WHERE r.id_number = p_id_number
        ORDER BY least(coalesce(r.read_at_utc, r.read_at::timestamptz), r.received_at) DESC, r.id DESC LIMIT 1;
    GET DIAGNOSTICS returned = ROW_COUNT;
    PERFORM vossa.vossa_write_access('lookup', p_desk, p_id_number, returned, p_id_number => p_id_number);
END $$;

-- The stations that have sent reads, in order of name, by a walk down the station index
-- (one probe per station). Labels only: no line in the access log.
CREATE OR REPLACE FUNCTION vossa.vossa_stations() RETURNS SETOF text
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    PERFORM vossa.vossa_require_role('viewer', 'admin');
    RETURN QUERY WITH RECURSIVE s(station) AS (
        (SELECT r.station FROM vossa.vossa_reads r ORDER BY r.station LIMIT 1)
        UNION ALL SELECT (SELECT r.station FROM vossa.vossa_reads r WHERE r.station > s.station
                          ORDER BY r.station LIMIT 1)
        FROM s WHERE s.station IS NOT NULL)
    SELECT s.station FROM s WHERE s.station IS NOT NULL;
END $$;

-- How many reads an export may hold before it needs a reason (the viewer asks for one).
CREATE OR REPLACE FUNCTION vossa.vossa_export_reason_rows() RETURNS integer
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
    SELECT s.export_reason_rows FROM vossa.vossa_store s
$$;

-- The keyed hash an erasure names a number by.
CREATE OR REPLACE FUNCTION vossa.vossa_number_hash(p_number text) RETURNS text
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
    SELECT encode(sha256(k.erasure_key || convert_to(upper(p_number), 'UTF8')), 'hex') FROM vossa.vossa_secrets k
$$;

-- The erasures after a position, for a desk to blank its own slots of each number, with
-- the key the hashes are made with (a desk holds the numbers it read, so the key tells it
-- nothing more).
CREATE OR REPLACE FUNCTION vossa.vossa_desk_erasures(p_after bigint)
    RETURNS TABLE (seq bigint, number_hash text, with_blacklist boolean, erasure_key bytea)
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    PERFORM vossa.vossa_require_role('desk', 'admin');
    RETURN QUERY SELECT e.seq, e.number_hash, e.with_blacklist, k.erasure_key
        FROM vossa.vossa_erasures e, vossa.vossa_secrets k WHERE e.seq > p_after ORDER BY e.seq;
END $$;

-- Erases what the store holds of one ID number, in the caller's transaction: its reads
-- and their photos (the day summary follows), and with p_with_blacklist its blacklist
-- entry and history. The history's events stay as tombstones at their positions, the
-- number replaced by its keyed hash and the value emptied: a desk whose position is one
-- of them, or lies past the last event left whole, still finds its place in the history
-- (a desk of older programs at one of them stops, as when the events went). The erasure
-- event names the time, the login and the reason, and the number only by its keyed hash;
-- the desks follow it. Answers the reads removed, the events made tombstones and whether
-- an earlier erasure named the same number. The administrator's.
CREATE OR REPLACE FUNCTION vossa.vossa_erase_person(p_number text, p_reason text, p_with_blacklist boolean)
    RETURNS TABLE (reads bigint, events bigint, erased_before boolean)
    LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    hash text := vossa.vossa_number_hash(p_number);
    gone bigint;
    history bigint := 0;
    before boolean;
BEGIN
    IF btrim(coalesce(p_reason, '')) = '' THEN
        RAISE EXCEPTION 'an erasure needs a reason' USING ERRCODE = '22023';
    END IF;
    before := EXISTS (SELECT 1 FROM vossa.vossa_erasures e WHERE e.number_hash = hash);
    DELETE FROM vossa.vossa_reads r WHERE r.id_number = upper(p_number);
    GET DIAGNOSTICS gone = ROW_COUNT;
    IF p_with_blacklist THEN
        PERFORM vossa.vossa_blacklist_queue('admin');
        DELETE FROM vossa.vossa_blacklist b WHERE b.id_number = upper(p_number);
        UPDATE vossa.vossa_blacklist_events e SET id_number = hash, action = 'erased', value = ''
            WHERE e.id_number = upper(p_number);
        GET DIAGNOSTICS history = ROW_COUNT;
    END IF;
    INSERT INTO vossa.vossa_erasures (reason, number_hash, reads, with_blacklist)
        VALUES (p_reason, hash, gone, p_with_blacklist);
    PERFORM vossa.vossa_write_access('erase', '', 'erasure of one number', gone, p_reason => p_reason);
    PERFORM pg_notify('vossa_blacklist', '');
    RETURN QUERY SELECT gone, history, before;
END $$;

-- ---- Blacklist hits and two-desk sightings, for the security console ----
-- Channels: vossa_hits carries a hit's id whenever one is made or decided (a console
-- then asks what changed); vossa_decisions carries "<desk id> <hit id>" when a desk's own
-- hit is decided. Payloads hold no personal data, so a forged one only makes a listener ask.

-- A hit's time, transaction and (for a new one) arrival are the server's, whoever writes it.
CREATE OR REPLACE FUNCTION vossa.vossa_hits_changed() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    NEW.changed_xid := pg_current_xact_id();
    IF TG_OP = 'INSERT' THEN
        NEW.received_at := now();
    END IF;
    RETURN NEW;
END $$;
DROP TRIGGER IF EXISTS vossa_hits_changed ON vossa.vossa_hits;
CREATE TRIGGER vossa_hits_changed BEFORE INSERT OR UPDATE ON vossa.vossa_hits
    FOR EACH ROW EXECUTE FUNCTION vossa.vossa_hits_changed();

CREATE OR REPLACE FUNCTION vossa.vossa_hits_announce() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    PERFORM pg_notify('vossa_hits', NEW.id::text);
    IF TG_OP = 'UPDATE' AND NEW.kind = 'listed' AND NEW.decision IS NOT NULL AND OLD.decision IS NULL THEN
        PERFORM pg_notify('vossa_decisions', NEW.desk_id || ' ' || NEW.id);
    END IF;
    RETURN NULL;
END $$;
DROP TRIGGER IF EXISTS vossa_hits_announce ON vossa.vossa_hits;
CREATE TRIGGER vossa_hits_announce AFTER INSERT OR UPDATE ON vossa.vossa_hits
    FOR EACH ROW EXECUTE FUNCTION vossa.vossa_hits_announce();

-- When a read was made, as far as the server can tell: its desk's time in UTC, but never
-- later than it arrived (a desk whose clock runs ahead cannot move it), and for reads
-- without a UTC time their desk's local time.
CREATE OR REPLACE FUNCTION vossa.vossa_read_instant(p_read_at timestamp, p_read_at_utc timestamptz,
                                                    p_received_at timestamptz)
    RETURNS timestamptz LANGUAGE sql STABLE SET search_path = pg_catalog, pg_temp AS $$
    SELECT least(coalesce(p_read_at_utc, p_read_at::timestamptz), p_received_at)
$$;

-- Two desks' reads of one number within the store's sighting minutes are a sighting, made
-- by the later-stored read with the nearest read of another desk; one per number and pair
-- of desks within those minutes (a person going back and forth is one sighting, not one
-- per pass). Reads that reach the server more than a day after they were made (an archive
-- imported later) are history and raise none. Reads of one number wait for each other in
-- the queue, so that two desks storing them at once still find each other: the second
-- waits for the first to commit, then sees its read.
CREATE OR REPLACE FUNCTION vossa.vossa_reads_sightings() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    span interval := (SELECT s.sighting_minutes FROM vossa.vossa_store s) * interval '1 minute';
BEGIN
    INSERT INTO vossa.vossa_sighting_queue (id_number)
        SELECT DISTINCT a.id_number FROM added a
        WHERE a.desk_id IS NOT NULL
          AND a.received_at - vossa.vossa_read_instant(a.read_at, a.read_at_utc, a.received_at) < interval '1 day'
        ORDER BY 1
        ON CONFLICT (id_number) DO NOTHING;
    IF NOT FOUND THEN
        RETURN NULL;
    END IF;
    INSERT INTO vossa.vossa_hits (kind, desk_id, station, stamp, read_at, read_at_utc, id_number, name, base_message,
                                  photo, other_desk_id, other_station, other_read_at, other_photo)
        SELECT DISTINCT ON (a.id_number, a.desk_id, o.desk_id)
               'sighting', a.desk_id, a.station, a.stamp, a.read_at, a.read_at_utc, a.id_number, a.name,
               a.base_message, a.photo, o.desk_id, o.station, o.read_at, o.photo
        FROM (SELECT x.*, vossa.vossa_read_instant(x.read_at, x.read_at_utc, x.received_at) AS instant
              FROM added x WHERE x.desk_id IS NOT NULL) a
        CROSS JOIN LATERAL (
            SELECT r.desk_id, r.station, r.read_at, r.photo FROM vossa.vossa_reads r
            WHERE r.id_number = a.id_number AND r.desk_id <> a.desk_id
              -- The local times bound the index scan (desks of a site keep one zone, give or take a day).
              AND r.read_at BETWEEN a.read_at - span - interval '1 day' AND a.read_at + span + interval '1 day'
              AND abs(extract(epoch FROM vossa.vossa_read_instant(r.read_at, r.read_at_utc, r.received_at) - a.instant))
                  <= extract(epoch FROM span)
            ORDER BY abs(extract(epoch FROM vossa.vossa_read_instant(r.read_at, r.read_at_utc, r.received_at) - a.instant)),
                     r.id DESC
            LIMIT 1) o
        WHERE a.received_at - a.instant < interval '1 day'
          AND NOT EXISTS (
              SELECT 1 FROM vossa.vossa_hits h
              WHERE h.kind = 'sighting' AND h.id_number = a.id_number
                AND ((h.desk_id = a.desk_id AND h.other_desk_id = o.desk_id)
                     OR (h.desk_id = o.desk_id AND h.other_desk_id = a.desk_id))
                AND abs(extract(epoch FROM vossa.vossa_read_instant(h.read_at, h.read_at_utc, h.received_at) - a.instant))
                    <= extract(epoch FROM span))
        ORDER BY a.id_number, a.desk_id, o.desk_id, a.instant
        ON CONFLICT DO NOTHING;
    DELETE FROM vossa.vossa_sighting_queue q WHERE q.id_number IN (SELECT a.id_number FROM added a);
    RETURN NULL;
END $$;
DROP TRIGGER IF EXISTS vossa_reads_sightings ON vossa.vossa_reads;
CREATE TRIGGER vossa_reads_sightings AFTER INSERT ON vossa.vossa_reads
    REFERENCING NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION vossa.vossa_reads_sightings();

-- A desk's hit: a read of a listed number, with the entry's value as the desk matched it,
-- under a desk its login owns and that desk's label. Sending it again answers the same
-- hit. Answers the hit's number.
CREATE OR REPLACE FUNCTION vossa.vossa_desk_raise_hit(p_desk_id text, p_stamp bytea, p_read_at timestamp,
                                                      p_read_at_utc timestamptz, p_id_number text, p_name text,
                                                      p_base_message bytea, p_photo bytea, p_entry_value text)
    RETURNS bigint LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    found bigint;
BEGIN
    PERFORM vossa.vossa_require_role('desk', 'admin');
    IF NOT vossa.vossa_owns_desk(p_desk_id) THEN
        RAISE EXCEPTION 'desk % belongs to another login', p_desk_id USING ERRCODE = '42501';
    END IF;
    IF octet_length(p_stamp) <> 16 OR octet_length(p_base_message) <> 256 OR length(p_id_number) > 32 THEN
        RAISE EXCEPTION 'a hit needs a 16-byte time record, a 256-byte card text and an ID number'
            USING ERRCODE = '22023';
    END IF;
    INSERT INTO vossa.vossa_hits (kind, desk_id, station, stamp, read_at, read_at_utc, id_number, name, base_message,
                                  photo, entry_value)
        SELECT 'listed', d.desk_id, d.label, p_stamp, p_read_at, p_read_at_utc, p_id_number, left(p_name, 64),
               p_base_message, p_photo, left(coalesce(p_entry_value, ''), 200)
        FROM vossa.vossa_desks d WHERE d.desk_id = p_desk_id
        ON CONFLICT (kind, desk_id, stamp, id_number) DO NOTHING
        RETURNING id INTO found;
    IF found IS NULL THEN
        found := (SELECT h.id FROM vossa.vossa_hits h WHERE h.kind = 'listed' AND h.desk_id = p_desk_id
                  AND h.stamp = p_stamp AND h.id_number = p_id_number);
    END IF;
    RETURN found;
END $$;

-- The decisions on some of a desk's own hits (the undecided ones give no row).
CREATE OR REPLACE FUNCTION vossa.vossa_desk_hit_decisions(p_desk_id text, p_ids bigint[])
    RETURNS TABLE (id bigint, decision text, decided_by name, decided_at_ms bigint, note text)
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    PERFORM vossa.vossa_require_role('desk', 'admin');
    IF NOT vossa.vossa_owns_desk(p_desk_id) THEN
        RAISE EXCEPTION 'desk % belongs to another login', p_desk_id USING ERRCODE = '42501';
    END IF;
    RETURN QUERY SELECT h.id, h.decision, h.decided_by, (extract(epoch FROM h.decided_at) * 1000)::bigint, h.note
        FROM vossa.vossa_hits h
        WHERE h.id = ANY (p_ids) AND h.desk_id = p_desk_id AND h.kind = 'listed' AND h.decision IS NOT NULL
        ORDER BY h.id;
END $$;

-- The console's view, newest first: without p_day the hits not decided yet and those of
-- today, else those of that day (at most p_limit); with p_snapshot (the view's last look)
-- instead every hit made or changed since. A first row with a NULL id carries the snapshot
-- to ask from next time. The entry's state is the list's now: a hit whose entry was
-- deleted since still shows the value it matched. Each look that shows something is a
-- line of the access log.
CREATE OR REPLACE FUNCTION vossa.vossa_alert_hits(p_desk text, p_day date, p_snapshot pg_snapshot, p_limit integer)
    RETURNS TABLE (snapshot text, id bigint, kind text, desk_id text, station text, read_at_text text,
                   id_number text, base_message bytea, photo bytea, entry_value text, entry_listed boolean,
                   other_desk_id text, other_station text, other_read_at_text text, other_photo bytea,
                   decision text, decided_by name, decided_at_ms bigint, note text)
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    seen pg_snapshot := pg_current_snapshot();
    returned bigint;
BEGIN
    PERFORM vossa.vossa_require_role('manager', 'admin');
    RETURN QUERY SELECT seen::text, NULL::bigint, NULL::text, NULL::text, NULL::text, NULL::text, NULL::text,
                        NULL::bytea, NULL::bytea, NULL::text, NULL::boolean, NULL::text, NULL::text, NULL::text,
                        NULL::bytea, NULL::text, NULL::name, NULL::bigint, NULL::text;
    RETURN QUERY SELECT NULL::text, h.id, h.kind, h.desk_id, h.station, to_char(h.read_at, 'YYYY-MM-DD HH24:MI:SS'),
                        h.id_number, h.base_message, h.photo, h.entry_value,
                        EXISTS (SELECT 1 FROM vossa.vossa_blacklist b WHERE b.id_number = h.id_number),
                        h.other_desk_id, h.other_station, to_char(h.other_read_at, 'YYYY-MM-DD HH24:MI:SS'),
                        h.other_photo, h.decision, h.decided_by, (extract(epoch FROM h.decided_at) * 1000)::bigint,
                        h.note
        FROM vossa.vossa_hits h
        WHERE CASE
            WHEN p_snapshot IS NOT NULL THEN h.changed_xid >= pg_snapshot_xmin(p_snapshot)
                                             AND NOT pg_visible_in_snapshot(h.changed_xid, p_snapshot)
            WHEN p_day IS NULL THEN h.decision IS NULL OR h.read_at >= current_date
            ELSE h.read_at >= p_day AND h.read_at < p_day + 1
        END
        ORDER BY h.id DESC
        LIMIT CASE WHEN p_snapshot IS NULL THEN p_limit END;
    GET DIAGNOSTICS returned = ROW_COUNT;
    IF p_snapshot IS NULL OR returned > 0 THEN
        PERFORM vossa.vossa_write_access('alerts', p_desk,
                                         CASE WHEN p_snapshot IS NOT NULL THEN 'alerts changed since the last look'
                                              WHEN p_day IS NULL THEN 'alerts open or of today'
                                              ELSE 'alerts of ' || p_day::text END,
                                         returned, p_from => coalesce(p_day, current_date)::timestamp);
    END IF;
END $$;

-- A manager's decision on a hit: 'pass' or 'refuse' with a note; the login and time are
-- the server's. The first decision stands: a hit decided already keeps its decision, and
-- the answer (decided false) says what it is.
CREATE OR REPLACE FUNCTION vossa.vossa_decide_hit(p_desk text, p_id bigint, p_decision text, p_note text)
    RETURNS TABLE (decided boolean, decision text, decided_by name, decided_at_ms bigint, note text)
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    changed bigint;
BEGIN
    PERFORM vossa.vossa_require_role('manager', 'admin');
    IF p_decision IS NULL OR p_decision NOT IN ('pass', 'refuse') THEN
        RAISE EXCEPTION 'a decision is pass or refuse' USING ERRCODE = '22023';
    END IF;
    UPDATE vossa.vossa_hits h SET decision = p_decision, decided_at = now(), decided_by = session_user,
                                  note = left(coalesce(p_note, ''), 500)
        WHERE h.id = p_id AND h.decision IS NULL;
    GET DIAGNOSTICS changed = ROW_COUNT;
    RETURN QUERY SELECT changed > 0, h.decision, h.decided_by, (extract(epoch FROM h.decided_at) * 1000)::bigint, h.note
        FROM vossa.vossa_hits h WHERE h.id = p_id;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'no hit %', p_id USING ERRCODE = '22023';
    END IF;
    RAISE LOG 'vossa decision: login=% hit=% decision=% desk=%', session_user, p_id, p_decision, left(p_desk, 64);
END $$;

-- An erasure of a person's data takes their hits and sightings with it (the erasure names
-- the number only by its keyed hash).
CREATE OR REPLACE FUNCTION vossa.vossa_hits_erased() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    DELETE FROM vossa.vossa_hits h WHERE vossa.vossa_number_hash(h.id_number) = NEW.number_hash;
    RETURN NULL;
END $$;
DROP TRIGGER IF EXISTS vossa_hits_erased ON vossa.vossa_erasures;
CREATE TRIGGER vossa_hits_erased AFTER INSERT ON vossa.vossa_erasures
    FOR EACH ROW EXECUTE FUNCTION vossa.vossa_hits_erased();

-- ---------------------------------------------------------------------------------------
-- A primary and its standbys.

-- The blacklist's events commit only once a synchronous standby has them (when the server
-- names one in synchronous_standby_names), whatever the site's default: a desk applies an
-- event the moment it commits, and one lost with a failed primary would make every desk
-- that applied it stop following. Reads need no such wait (a desk sends again what a new
-- primary lacks), so a site may leave the default at local.
CREATE OR REPLACE FUNCTION vossa.vossa_blacklist_synchronous() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    IF current_setting('synchronous_commit') IN ('off', 'local', 'remote_write') THEN
        PERFORM set_config('synchronous_commit', 'on', true);
    END IF;
    RETURN NULL;
END $$;
DROP TRIGGER IF EXISTS vossa_blacklist_synchronous ON vossa.vossa_blacklist_events;
CREATE TRIGGER vossa_blacklist_synchronous BEFORE INSERT ON vossa.vossa_blacklist_events
    FOR EACH STATEMENT EXECUTE FUNCTION vossa.vossa_blacklist_synchronous();

-- A viewer on a standby reads there and writes its access-log line on the primary first:
-- vossa_access_line writes it (its rows -1 until the read is done) and answers its number;
-- once the standby has it, the viewer names it in the setting vossa.access_line and calls
-- the same reading functions as on the primary, whose vossa_write_access then checks the
-- line instead of writing one: the caller's own, for this action, desk and criteria (in
-- words and as the window, number, name, sex, station and reason), written in the last five
-- minutes and not yet completed. So no read is handed over on a standby without its line on
-- the primary. The standby's own server log gets the line too, with the rows the server
-- counted, and vossa_complete_access puts them on the primary's.
CREATE OR REPLACE FUNCTION vossa.vossa_access_line(p_action text, p_desk text, p_criteria text, p_from timestamp,
                                                   p_to timestamp, p_id_number text, p_name text, p_sex text,
                                                   p_station text, p_reason text) RETURNS bigint
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    PERFORM vossa.vossa_require_role('viewer', 'admin');
    IF p_action NOT IN ('query', 'page', 'export', 'photo', 'figures') THEN
        RAISE EXCEPTION 'unknown action %', p_action USING ERRCODE = '22023';
    END IF;
    PERFORM vossa.vossa_write_access(p_action, p_desk, p_criteria, -1, p_from, p_to, p_id_number, p_name, p_sex,
                                     p_station, p_reason);
    RETURN currval('vossa.vossa_access_log_seq_seq');
END $$;

-- On the standby: whether the caller's line has arrived.
CREATE OR REPLACE FUNCTION vossa.vossa_access_line_arrived(p_line bigint) RETURNS boolean
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    PERFORM vossa.vossa_require_role('viewer', 'admin');
    RETURN EXISTS (SELECT 1 FROM vossa.vossa_access_log a WHERE a.seq = p_line AND a.login = session_user);
END $$;

-- The values as vossa_write_access bounds them.
CREATE OR REPLACE FUNCTION vossa.vossa_standby_access(p_action text, p_desk text, p_criteria text, p_rows bigint,
                                                      p_from timestamp, p_to timestamp, p_id_number text,
                                                      p_name text, p_sex text, p_station text, p_reason text)
    RETURNS void LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    named text := current_setting('vossa.access_line', true);
    line bigint := CASE WHEN named ~ '^[0-9]{1,18}$' THEN named::bigint END;
BEGIN
    IF line IS NULL OR NOT EXISTS (
        SELECT 1 FROM vossa.vossa_access_log a
        WHERE a.seq = line AND a.login = session_user AND a.action = p_action AND a.desk = p_desk
          AND a.criteria = p_criteria AND a.reason = p_reason AND a.window_from IS NOT DISTINCT FROM p_from
          AND a.window_to IS NOT DISTINCT FROM p_to AND a.id_number IS NOT DISTINCT FROM p_id_number
          AND a.name IS NOT DISTINCT FROM p_name AND a.sex IS NOT DISTINCT FROM p_sex
          AND a.station IS NOT DISTINCT FROM p_station AND a.rows = -1 AND a.at > now() - interval '5 minutes') THEN
        RAISE EXCEPTION 'a read on a standby needs its line in the access log, written on the primary first'
            USING ERRCODE = '42501';
    END IF;
    RAISE LOG 'vossa access on a standby: login=% line=% action=% desk=% rows=% criteria=% reason=%',
        session_user, line, p_action, p_desk, p_rows, p_criteria, p_reason;
END $$;

-- On the primary: the rows a standby handed over, into the caller's own open line.
CREATE OR REPLACE FUNCTION vossa.vossa_complete_access(p_line bigint, p_rows bigint) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    PERFORM vossa.vossa_require_role('viewer', 'admin');
    UPDATE vossa.vossa_access_log a SET rows = greatest(p_rows, 0)
        WHERE a.seq = p_line AND a.login = session_user AND a.rows = -1;
END $$;

-- The figures of the 统计 view and of storeadmin report: the reads of whole days from
-- p_from to p_to (both included), of one station when given (NULL: every station), from
-- the kept summaries and the desks' hits, never from the reads. Rows of (figure, item, reads): 'day' (the day), 'hour' (0 to
-- 23), 'station', 'kind' (the card kind, empty for the resident card) and 'nationality'
-- (only cards that name one) count reads; 'hits' counts the day's blacklist hits the desks
-- raised (the alert console's), 'flagged' the reads whose time the server doubts. Items
-- without reads are left out. Counts only, no read: its line in the access log names the
-- criteria and the station, no window, and no rows.
CREATE OR REPLACE FUNCTION vossa.vossa_read_figures(p_desk text, p_criteria text, p_from date, p_to date,
                                                    p_station text)
    RETURNS TABLE (figure text, item text, reads bigint)
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    PERFORM vossa.vossa_require_role('viewer', 'admin');
    PERFORM vossa.vossa_write_access('figures', p_desk, p_criteria, 0, p_station => p_station);
    RETURN QUERY
    WITH days AS (
        SELECT d.day, d.station, d.reads, d.flagged FROM vossa.vossa_read_days d
        WHERE d.day >= p_from AND d.day <= p_to AND (p_station IS NULL OR d.station = p_station)
    ), hours AS (
        SELECT h.hour, h.reads FROM vossa.vossa_read_hours h
        WHERE h.day >= p_from AND h.day <= p_to AND (p_station IS NULL OR h.station = p_station)
    ), hits AS (
        SELECT h.read_at::date AS day FROM vossa.vossa_hits h
        WHERE h.kind = 'listed' AND h.read_at >= p_from AND h.read_at < p_to + 1
          AND (p_station IS NULL OR h.station = p_station)
    ), kinds AS (
        SELECT k.card_kind, k.nationality, k.reads FROM vossa.vossa_read_kinds k
        WHERE k.day >= p_from AND k.day <= p_to AND (p_station IS NULL OR k.station = p_station)
    )
    SELECT 'day', d.day::text, sum(d.reads)::bigint FROM days d GROUP BY d.day
    UNION ALL
    SELECT 'flagged', d.day::text, sum(d.flagged)::bigint FROM days d GROUP BY d.day HAVING sum(d.flagged) > 0
    UNION ALL
    SELECT 'station', d.station, sum(d.reads)::bigint FROM days d GROUP BY d.station
    UNION ALL
    SELECT 'hour', h.hour::text, sum(h.reads)::bigint FROM hours h GROUP BY h.hour HAVING sum(h.reads) > 0
    UNION ALL
    SELECT 'hits', h.day::text, count(*) FROM hits h GROUP BY h.day
    UNION ALL
    SELECT 'kind', k.card_kind, sum(k.reads)::bigint FROM kinds k GROUP BY k.card_kind
    UNION ALL
    SELECT 'nationality', k.nationality, sum(k.reads)::bigint FROM kinds k WHERE k.nationality <> ''
        GROUP BY k.nationality;
END $$;

-- The figures' summaries follow every insert and delete of reads, as the day summary does
-- (rows taken in key order).
CREATE OR REPLACE FUNCTION vossa.vossa_read_figures_added() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    INSERT INTO vossa.vossa_read_hours AS h (day, station, hour, reads)
        SELECT a.read_at::date, a.station, extract(hour FROM a.read_at)::smallint, count(*)
        FROM added a GROUP BY 1, 2, 3 ORDER BY 1, 2, 3
        ON CONFLICT (day, station, hour) DO UPDATE SET reads = h.reads + EXCLUDED.reads;
    INSERT INTO vossa.vossa_read_kinds AS k (day, station, card_kind, nationality, reads)
        SELECT a.read_at::date, a.station, a.card_kind, a.nationality, count(*)
        FROM added a GROUP BY 1, 2, 3, 4 ORDER BY 1, 2, 3, 4
        ON CONFLICT (day, station, card_kind, nationality) DO UPDATE SET reads = k.reads + EXCLUDED.reads;
    RETURN NULL;
END $$;
DROP TRIGGER IF EXISTS vossa_read_figures_added ON vossa.vossa_reads;
CREATE TRIGGER vossa_read_figures_added AFTER INSERT ON vossa.vossa_reads
    REFERENCING NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION vossa.vossa_read_figures_added();

CREATE OR REPLACE FUNCTION vossa.vossa_read_figures_removed() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    UPDATE vossa.vossa_read_hours h SET reads = h.reads - r.reads
        FROM (SELECT o.read_at::date AS day, o.station, extract(hour FROM o.read_at)::smallint AS hour,
                     count(*) AS reads
              FROM removed o GROUP BY 1, 2, 3) r
        WHERE h.day = r.day AND h.station = r.station AND h.hour = r.hour;
    DELETE FROM vossa.vossa_read_hours h WHERE h.reads <= 0 AND h.day IN (SELECT o.read_at::date FROM removed o);
    UPDATE vossa.vossa_read_kinds k SET reads = k.reads - r.reads
        FROM (SELECT o.read_at::date AS day, o.station, o.card_kind, o.nationality, count(*) AS reads
              FROM removed o GROUP BY 1, 2, 3, 4) r
        WHERE k.day = r.day AND k.station = r.station AND k.card_kind = r.card_kind AND k.nationality = r.nationality;
    DELETE FROM vossa.vossa_read_kinds k WHERE k.reads <= 0 AND k.day IN (SELECT o.read_at::date FROM removed o);
    RETURN NULL;
END $$;
DROP TRIGGER IF EXISTS vossa_read_figures_removed ON vossa.vossa_reads;
CREATE TRIGGER vossa_read_figures_removed AFTER DELETE ON vossa.vossa_reads
    REFERENCING OLD TABLE AS removed FOR EACH STATEMENT EXECUTE FUNCTION vossa.vossa_read_figures_removed();

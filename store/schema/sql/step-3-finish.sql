-- The end of the step to version 3, once every old read has moved (see step-3.sql): the
-- old table goes, and the new one gets its keys, indexes, triggers and policies; the day
-- summary, the access log and the retention follow.
DROP TABLE vossa_reads_v2;

ALTER TABLE vossa_reads ADD PRIMARY KEY (id, read_at);
ALTER TABLE vossa_reads ADD FOREIGN KEY (desk_id) REFERENCES vossa_desks (desk_id);
CREATE UNIQUE INDEX vossa_reads_desk_key ON vossa_reads (desk_id, stamp, id_number, read_at);
CREATE UNIQUE INDEX vossa_reads_legacy_key ON vossa_reads (station, stamp, id_number, read_at) WHERE desk_id IS NULL;
CREATE INDEX vossa_reads_time ON vossa_reads (read_at, id);
CREATE INDEX vossa_reads_name ON vossa_reads (name, read_at, id);
CREATE INDEX vossa_reads_id_number ON vossa_reads (id_number, read_at, id);
CREATE INDEX vossa_reads_sex ON vossa_reads (sex, read_at, id);
CREATE INDEX vossa_reads_station ON vossa_reads (station, read_at, id);
CREATE INDEX vossa_reads_flagged ON vossa_reads (read_at, id) WHERE clock_flag;
CREATE INDEX vossa_reads_english_name ON vossa_reads (english_name, read_at, id) WHERE english_name <> '';

CREATE TRIGGER vossa_reads_received BEFORE INSERT ON vossa_reads
    FOR EACH ROW EXECUTE FUNCTION vossa_reads_received();

ALTER TABLE vossa_reads ENABLE ROW LEVEL SECURITY;
CREATE POLICY vossa_reads_desk_insert ON vossa_reads FOR INSERT TO vossa_desk
    WITH CHECK (desk_id IS NOT NULL AND vossa_owns_desk(desk_id));
CREATE POLICY vossa_reads_read ON vossa_reads FOR SELECT TO vossa_viewer, vossa_manager USING (true);

CREATE TABLE vossa_read_days (
    day     date NOT NULL,
    station text NOT NULL,
    sex     text NOT NULL,
    reads   bigint NOT NULL,
    flagged bigint NOT NULL,
    PRIMARY KEY (day, station, sex)
);
CREATE INDEX vossa_read_days_station ON vossa_read_days (station, day);
INSERT INTO vossa_read_days
    SELECT read_at::date, station, sex, count(*), count(*) FILTER (WHERE clock_flag)
    FROM vossa_reads GROUP BY 1, 2, 3;

-- The days' counts follow every insert and delete. Rows are taken in key order, so two
-- desks of one station name never wait for each other crosswise.
CREATE FUNCTION vossa_read_days_added() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
    INSERT INTO vossa_read_days AS d (day, station, sex, reads, flagged)
        SELECT read_at::date, station, sex, count(*), count(*) FILTER (WHERE clock_flag)
        FROM added GROUP BY 1, 2, 3 ORDER BY 1, 2, 3
        ON CONFLICT (day, station, sex)
        DO UPDATE SET reads = d.reads + EXCLUDED.reads, flagged = d.flagged + EXCLUDED.flagged;
    RETURN NULL;
END $$;
CREATE TRIGGER vossa_read_days_added AFTER INSERT ON vossa_reads
    REFERENCING NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION vossa_read_days_added();

CREATE FUNCTION vossa_read_days_removed() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
    UPDATE vossa_read_days d SET reads = d.reads - r.reads, flagged = d.flagged - r.flagged
        FROM (SELECT read_at::date AS day, station, sex, count(*) AS reads,
                     count(*) FILTER (WHERE clock_flag) AS flagged
              FROM removed GROUP BY 1, 2, 3) r
        WHERE d.day = r.day AND d.station = r.station AND d.sex = r.sex;
    DELETE FROM vossa_read_days WHERE reads <= 0;
    RETURN NULL;
END $$;
CREATE TRIGGER vossa_read_days_removed AFTER DELETE ON vossa_reads
    REFERENCING OLD TABLE AS removed FOR EACH STATEMENT EXECUTE FUNCTION vossa_read_days_removed();

-- The reads in [p_from, p_to), of a station and a sex when given (NULL: any), only the
-- doubted ones when p_flagged: the whole days inside the window from their counts, the
-- part days at its edges from the reads themselves. Each statement names only the
-- criteria given, so that the planner takes that criterion's index.
CREATE FUNCTION vossa_count_reads(p_from timestamp, p_to timestamp, p_station text, p_sex text, p_flagged boolean)
    RETURNS bigint LANGUAGE plpgsql STABLE SET search_path = pg_catalog, public AS $$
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
        EXECUTE 'SELECT count(*) FROM vossa_reads WHERE read_at >= $1 AND read_at < $2' || criteria ||
                CASE WHEN p_flagged THEN ' AND clock_flag' ELSE '' END
            INTO total USING p_from, p_to, p_station, p_sex;
        RETURN total;
    END IF;
    EXECUTE 'SELECT coalesce(sum(' || CASE WHEN p_flagged THEN 'flagged' ELSE 'reads' END ||
            '), 0) FROM vossa_read_days WHERE day >= $1 AND day < $2' || criteria
        INTO total USING first_whole, after_whole, p_station, p_sex;
    EXECUTE 'SELECT count(*) FROM vossa_reads WHERE ((read_at >= $1 AND read_at < $5) OR (read_at >= $6 AND read_at < $2))'
            || criteria || CASE WHEN p_flagged THEN ' AND clock_flag' ELSE '' END
        INTO part USING p_from, p_to, p_station, p_sex, first_whole::timestamp, after_whole::timestamp;
    RETURN total + part;
END $$;

CREATE TABLE vossa_access_log (
    seq      bigserial PRIMARY KEY,
    at       timestamptz NOT NULL DEFAULT now(),
    login    name NOT NULL,
    program  text NOT NULL,
    desk     text NOT NULL,
    action   text NOT NULL CHECK (action IN ('query', 'export', 'lookup')),
    criteria text NOT NULL,
    rows     bigint NOT NULL
);
CREATE INDEX vossa_access_log_at ON vossa_access_log (at);

-- The viewer's and the manager's line in the log: the login and program are the
-- session's own, the time the server's.
CREATE FUNCTION vossa_log_access(p_action text, p_desk text, p_criteria text, p_rows bigint) RETURNS void
    LANGUAGE sql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
    INSERT INTO vossa_access_log (login, program, desk, action, criteria, rows)
        VALUES (session_user, current_setting('application_name'), p_desk, p_action, p_criteria, p_rows)
$$;

-- Removes the reads older than the retention (whole days before today's date less the
-- days kept): expired months are dropped whole, the rest deleted. Answers how many reads
-- went and how many months were dropped; nothing when no retention is set.
CREATE FUNCTION vossa_expire_reads() RETURNS TABLE (removed bigint, months integer)
    LANGUAGE plpgsql SET search_path = pg_catalog, public AS $$
DECLARE
    keep integer := (SELECT s.retention_days FROM vossa_store s);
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
        WHERE i.inhparent = 'vossa_reads'::regclass AND c.relname ~ '^vossa_reads_[0-9]{6}$'
        ORDER BY 2
    LOOP
        CONTINUE WHEN part.first + interval '1 month' > cutoff;
        gone := gone + coalesce((SELECT sum(d.reads) FROM vossa_read_days d
                                 WHERE d.day >= part.first AND d.day < part.first + interval '1 month'), 0);
        EXECUTE format('DROP TABLE public.%I', part.name);
        DELETE FROM vossa_read_days d WHERE d.day >= part.first AND d.day < part.first + interval '1 month';
        dropped := dropped + 1;
    END LOOP;
    DELETE FROM vossa_reads WHERE read_at < cutoff;
    GET DIAGNOSTICS deleted = ROW_COUNT;
    RETURN QUERY SELECT gone + deleted, dropped;
END $$;

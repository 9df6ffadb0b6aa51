-- What each of the store's roles may do, given again after every upgrade. The roles are
-- named after the store (vossa_store.store_name): <name>_desk, <name>_manager and
-- <name>_viewer, so two stores on one server share no role. Nobody but the owner may
-- create anything in the schema, change a read or the history, take the blacklist's
-- lock, or make a temporary table (whose name could stand for a store table). Only the
-- store's own objects and its own database are touched.
--
--   desk     greets (vossa_desk_hello), inserts reads as a desk it owns, asks which of its
--            reads the server holds, adds to the blacklist as itself, reads the list and
--            its history.
--   manager  reads the list, its history and the desks' labels, adds and deletes through
--            the history, looks up a number's latest read (logged).
--   viewer   queries, pages, exports and opens photos of reads (each logged), lists the
--            stations, asks for the figures of the reads (logged).
-- Every role may read the schema's version and the store's identity.
DO $$
DECLARE
    store text := (SELECT s.store_name FROM vossa.vossa_store s);
    desk text := pg_catalog.quote_ident(store || '_desk');
    manager text := pg_catalog.quote_ident(store || '_manager');
    viewer text := pg_catalog.quote_ident(store || '_viewer');
    everyone text := desk || ', ' || manager || ', ' || viewer;
    db text := pg_catalog.quote_ident(pg_catalog.current_database());
BEGIN
    EXECUTE pg_catalog.format('REVOKE CONNECT, TEMPORARY ON DATABASE %s FROM PUBLIC', db);
    EXECUTE pg_catalog.format('REVOKE TEMPORARY ON DATABASE %s FROM %s', db, everyone);
    EXECUTE pg_catalog.format('GRANT CONNECT ON DATABASE %s TO %s', db, everyone);

    EXECUTE pg_catalog.format('REVOKE ALL ON SCHEMA vossa FROM PUBLIC, %s', everyone);
    EXECUTE pg_catalog.format('REVOKE ALL ON ALL TABLES IN SCHEMA vossa FROM PUBLIC, %s', everyone);
    EXECUTE pg_catalog.format('REVOKE ALL ON ALL SEQUENCES IN SCHEMA vossa FROM PUBLIC, %s', everyone);
    EXECUTE pg_catalog.format('REVOKE ALL ON ALL FUNCTIONS IN SCHEMA vossa FROM PUBLIC, %s', everyone);
    EXECUTE pg_catalog.format('GRANT USAGE ON SCHEMA vossa TO %s', everyone);

    EXECUTE pg_catalog.format('GRANT SELECT ON vossa.vossa_schema, vossa.vossa_store TO %s', everyone);
    EXECUTE pg_catalog.format('GRANT SELECT ON vossa.vossa_blacklist, vossa.vossa_blacklist_events TO %s, %s',
                              desk, manager);
    EXECUTE pg_catalog.format('GRANT SELECT ON vossa.vossa_desks TO %s', manager);

    EXECUTE pg_catalog.format('GRANT INSERT ON vossa.vossa_reads TO %s', desk);
    EXECUTE pg_catalog.format('GRANT USAGE ON SEQUENCE vossa.vossa_reads_id_seq TO %s', desk);

    -- The row policy on inserted reads calls it with the inserting desk's rights.
    EXECUTE pg_catalog.format('GRANT EXECUTE ON FUNCTION vossa.vossa_owns_desk(text) TO %s', desk);
    EXECUTE pg_catalog.format('GRANT EXECUTE ON FUNCTION vossa.vossa_desk_hello(text, text, timestamptz, integer),'
                              ' vossa.vossa_desk_read_keys(text, timestamp, timestamp) TO %s', desk);
    EXECUTE pg_catalog.format('GRANT EXECUTE ON FUNCTION vossa.vossa_blacklist_add(text, text, text) TO %s, %s',
                              desk, manager);
    EXECUTE pg_catalog.format('GRANT EXECUTE ON FUNCTION vossa.vossa_blacklist_delete(text, text),'
                              ' vossa.vossa_latest_read(text, text) TO %s', manager);
    EXECUTE pg_catalog.format('GRANT EXECUTE ON FUNCTION vossa.vossa_query_reads(text, text, timestamp, timestamp,'
                              ' text, text, text, text, text, boolean, integer),'
                              ' vossa.vossa_page_reads(text, text, text, timestamp, timestamp, text, text, text, text,'
                              ' text, boolean, pg_snapshot, timestamp, bigint, boolean, integer, text, text, boolean,'
                              ' bigint), vossa.vossa_read_photo(text, bigint), vossa.vossa_stations(),'
                              ' vossa.vossa_export_reason_rows() TO %s', viewer);
    EXECUTE pg_catalog.format('GRANT EXECUTE ON FUNCTION vossa.vossa_desk_erasures(bigint) TO %s', desk);
    -- Blacklist hits: a desk raises its own and reads the decisions on them; a manager
    -- watches and decides every desk's hits and sightings (each look logged).
    EXECUTE pg_catalog.format('GRANT EXECUTE ON FUNCTION vossa.vossa_desk_raise_hit(text, bytea, timestamp, timestamptz,'
                              ' text, text, bytea, bytea, text), vossa.vossa_desk_hit_decisions(text, bigint[]) TO %s',
                              desk);
    EXECUTE pg_catalog.format('GRANT EXECUTE ON FUNCTION vossa.vossa_alert_hits(text, date, pg_snapshot, integer),'
                              ' vossa.vossa_decide_hit(text, bigint, text, text) TO %s', manager);

    -- The figures of the 统计 view: counts from the kept summaries, logged.
    EXECUTE pg_catalog.format('GRANT EXECUTE ON FUNCTION vossa.vossa_read_figures(text, text, date, date, text) TO %s',
                              viewer);
END $$;

-- A primary and its standbys: a viewer's line on the primary for its read on a standby.
DO $$
DECLARE
    viewer text := pg_catalog.quote_ident((SELECT s.store_name FROM vossa.vossa_store s) || '_viewer');
BEGIN
    EXECUTE pg_catalog.format('GRANT EXECUTE ON FUNCTION vossa.vossa_access_line(text, text, text, timestamp,'
                              ' timestamp, text, text, text, text, text),'
                              ' vossa.vossa_access_line_arrived(bigint),'
                              ' vossa.vossa_complete_access(bigint, bigint) TO %s', viewer);
END $$;

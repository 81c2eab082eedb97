-- Upgrade of an installed database: the database guards its own data, as install.sql makes it.
--
--   * one number per half carcass in a lot: the unique constraints uk_carcaca_pesagem_carcaca1 and
--     uk_carcaca_pesagem_carcaca2 on (id_lote_abate, carcaca1) and (id_lote_abate, carcaca2);
--   * a lot's state moves only through its routines, which run as their owner; a closed lot's
--     dependants are read-only to the module's roles; a lot stays with its company (triggers.sql);
--   * row-level security by company on the lots, their rows and dependants (politicas.sql);
--   * the audit log numbered by the database alone, the closing and reopening audited by their
--     routines (grants.sql, routines.sql);
--   * every trigger of the weighing rows in triggers.sql, every privilege in grants.sql.
--
-- Carcass numbers that repeat within a lot are reported first, one warning per number, e.g.
--     WARNING:  upgrade_guardas.sql: lot 9 has side A carcass number 1 on rows 20, 22
-- and the constraint of that side is then left out, without failing: the rest of the upgrade is
-- done, and novra.schema_version says what is left ("observacao"). Renumber those rows (the lot's
-- highest number on, as the window does) and run the file again to add it.
--
-- Run it as a superuser (the routines run as their owner), with psql, at a quiet hour: adding a
-- constraint builds its index while the weighing rows wait (some seconds a constraint on a year
-- of 500,000 rows):
--     psql "CONNINFO" -X -q -v ON_ERROR_STOP=1 -f database/upgrade_guardas.sql
-- One transaction; idempotent: a second run changes nothing. It needs the upgrades before it
-- (novra.schema_version).

-- Read as UTF-8, with standard string literals, whatever the server's or database's defaults.
set client_encoding = 'UTF8';
set standard_conforming_strings = on;

\set ON_ERROR_STOP on
set client_min_messages = warning;

begin;

\ir schema_version.sql
call novra.schema_version_confere('upgrade_guardas');

-- The company check of earlier versions returned nothing; this one returns true, for the
-- row-level security to use (the routines that call it are loaded again below).
do $anteriores$
begin
    if exists (select 1 from pg_catalog.pg_proc
                where oid = to_regprocedure('novra_pec.lote_abate_confere_permissao(numeric)')
                  and prorettype = 'pg_catalog.void'::regtype) then
        drop function novra_pec.lote_abate_confere_permissao(numeric);
    end if;
end
$anteriores$;

-- One number per half carcass in a lot: each repeated number reported, and the constraint of a
-- side added only when that side repeats none.
do $numeros$
declare
    v_lado int;
    v_coluna text;
    v_restricao text;
    v_repetidos int;
    v_faltam text[] := '{}';
    r record;
begin
    for v_lado in 1 .. 2 loop
        v_coluna := 'carcaca' || v_lado;
        v_restricao := 'uk_carcaca_pesagem_' || v_coluna;
        continue when exists (select 1 from pg_catalog.pg_constraint
                               where conname = v_restricao
                                 and conrelid = 'novra_pec.carcaca_pesagem'::regclass);
        v_repetidos := 0;
        for r in execute format('select id_lote_abate, %1$I as numero,'
                                '       string_agg(id_carcaca_pesagem::text, '', '' order by id_carcaca_pesagem) as linhas'
                                '  from novra_pec.carcaca_pesagem where %1$I is not null'
                                ' group by id_lote_abate, %1$I having count(*) > 1'
                                ' order by id_lote_abate, %1$I', v_coluna) loop
            raise warning 'upgrade_guardas.sql: lot % has side % carcass number % on rows %',
                          r.id_lote_abate, case v_lado when 1 then 'A' else 'B' end, r.numero, r.linhas;
            v_repetidos := v_repetidos + 1;
        end loop;
        if v_repetidos = 0 then
            execute format('alter table novra_pec.carcaca_pesagem add constraint %I unique (id_lote_abate, %I)',
                           v_restricao, v_coluna);
        else
            raise warning 'upgrade_guardas.sql: % left out: % carcass numbers of side % repeat within their lot; renumber them and run the file again',
                          v_restricao, v_repetidos, case v_lado when 1 then 'A' else 'B' end;
            v_faltam := v_faltam || format('%s (%s repeated numbers)', v_restricao, v_repetidos);
        end if;
    end loop;
    call novra.schema_version_registra('upgrade_guardas',
        case when cardinality(v_faltam) > 0 then 'left out: ' || array_to_string(v_faltam, ', ') end);
end
$numeros$;

-- The audit log's sequence past its highest key, should rows have been given keys ahead of it.
do $auditoria$
begin
    perform setval('novra.sq_log_novra', greatest(max(id_log_novra)::bigint, 1))
       from novra.log_novra
     having max(id_log_novra) > (select coalesce(s.last_value, 0) from pg_catalog.pg_sequences s
                                  where s.schemaname = 'novra' and s.sequencename = 'sq_log_novra');
end
$auditoria$;

-- The routines, triggers, row-level security and privileges of this version.
\ir codigo.sql

commit;

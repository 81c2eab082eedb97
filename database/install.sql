-- Enterprise database stand-in of the carcass-weighing module: entry point.
--
-- Creates, on an EMPTY PostgreSQL 15 database, the six schemas of the enterprise system
-- (novra, novra_pec, novra_mat, novra_ven, novra_fis, novra_pcp) with every table,
-- sequence, view, server routine and trigger that the weighing module reads, writes or
-- calls, the row-level security of the lots, the one-row table public.dual, and the roles
-- novra_user and operador; every privilege last (grants.sql).
--
-- Run as a superuser (the routines that move a lot's state run as their owner, the installer):
--     psql "CONNINFO" -X -q -v ON_ERROR_STOP=1 -f database/install.sql
-- then load the demonstration data with demo.sql (see README.md).
--
-- Loading twice: the script is NOT idempotent. It runs in one transaction and its first
-- statement refuses a database that already holds the schema novra, with the error
--     install.sql: the database "NAME" already holds the schema novra ...
-- so a second run into the same database stops before it changes anything. Roles are
-- cluster-wide: they are created only when missing, so loading into a further database
-- of the same cluster works. A run that fails half-way leaves the database empty.

-- Read as UTF-8, with standard string literals, whatever the server's or database's defaults.
set client_encoding = 'UTF8';
set standard_conforming_strings = on;

\set ON_ERROR_STOP on
set client_min_messages = warning;

begin;

do $guard$
begin
    if exists (select 1 from pg_namespace where nspname = 'novra') then
        raise exception 'install.sql: the database "%" already holds the schema novra; '
                        'the script installs into an empty database only (drop and recreate it to reinstall)',
                        current_database();
    end if;
end
$guard$;

\ir roles.sql
\ir schemas.sql
\ir tables.sql
\ir routines.sql
\ir layout_importacao.sql
\ir ocupacao_endereco.sql
\ir registro_peso.sql
\ir triggers.sql
\ir session.sql
\ir politicas.sql
\ir schema_version.sql
-- A new install has every upgrade.
do $versoes$
declare
    v text;
begin
    foreach v in array novra.schema_version_ordem() loop
        call novra.schema_version_registra(v);
    end loop;
end
$versoes$;
\ir grants.sql

commit;

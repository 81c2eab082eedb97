-- Upgrade of an installed database: the weighing record (registro_peso.sql) and the origin of
-- each stored weight and the record it came with (carcaca_pesagem.origem_peso1/2,
-- registro_peso1/2), as install.sql creates them.
--
-- The weights already stored get no origin (null: stored before it was kept) and no record.
-- Run it as a superuser (the record's routine runs as its owner), with psql:
--     psql "CONNINFO" -X -q -v ON_ERROR_STOP=1 -f database/upgrade_registro_peso.sql
-- One transaction; idempotent: a second run changes nothing. It needs the upgrades before it
-- (novra.schema_version) and loads the code of this version (codigo.sql) when it is the last one
-- the database lacks.

-- Read as UTF-8, with standard string literals, whatever the server's or database's defaults.
set client_encoding = 'UTF8';
set standard_conforming_strings = on;

\set ON_ERROR_STOP on
set client_min_messages = warning;

begin;

\ir schema_version.sql
call novra.schema_version_confere('upgrade_registro_peso');

alter table novra_pec.carcaca_pesagem
    add column if not exists origem_peso1 varchar(1),
    add column if not exists origem_peso2 varchar(1),
    add column if not exists registro_peso1 numeric,
    add column if not exists registro_peso2 numeric;
-- New rows get the default of a new install; the rows there keep null.
alter table novra_pec.carcaca_pesagem
    alter column origem_peso1 set default 'D',
    alter column origem_peso2 set default 'D';
do $checks$
begin
    if not exists (select 1 from pg_constraint
                    where conname = 'ck_carcaca_pesagem_origem_peso'
                      and conrelid = 'novra_pec.carcaca_pesagem'::regclass) then
        alter table novra_pec.carcaca_pesagem add constraint ck_carcaca_pesagem_origem_peso check (
            (origem_peso1 is null or origem_peso1 in ('D', 'C', 'I', 'G'))
            and (origem_peso2 is null or origem_peso2 in ('D', 'C', 'I', 'G')));
    end if;
end
$checks$;

\ir registro_peso.sql

call novra.schema_version_registra('upgrade_registro_peso');
-- Its trigger, with every trigger of the weighing rows, and its privileges.
\ir codigo.sql

commit;

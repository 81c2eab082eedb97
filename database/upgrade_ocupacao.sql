-- Upgrade of an installed database: the occupancy of the storage addresses
-- (ocupacao_endereco.sql), which the generation's address rules read instead of counting every
-- weighing row that ever pointed at an address.
--
-- Run it as a superuser (or the owner of the tables), with psql:
--     psql "CONNINFO" -X -q -v ON_ERROR_STOP=1 -f database/upgrade_ocupacao.sql
-- It runs in one transaction. While it counts the rows (seconds on a server with years of
-- lots), weighing rows can be read but not written: a workstation that saves a weight waits.
-- Idempotent: a second run counts everything again and changes nothing else. It needs the
-- upgrades before it (novra.schema_version) and loads the code of this version (codigo.sql),
-- whose triggers keep the counts, when it is the last one the database lacks: run the ones after
-- it in the same sitting.

-- Read as UTF-8, with standard string literals, whatever the server's or database's defaults.
set client_encoding = 'UTF8';
set standard_conforming_strings = on;

\set ON_ERROR_STOP on
set client_min_messages = warning;

begin;

\ir schema_version.sql
call novra.schema_version_confere('upgrade_ocupacao');

-- No weighing row is written between the count and the triggers that keep it.
lock table novra_pec.carcaca_pesagem in share row exclusive mode;

\ir ocupacao_endereco.sql

select novra_pec.recalcula_ocupacao_endereco();
analyze novra_pec.ocupacao_endereco_carcaca;

call novra.schema_version_registra('upgrade_ocupacao');
-- The triggers that keep the counts, with every trigger of the weighing rows, and the privileges.
\ir codigo.sql

commit;

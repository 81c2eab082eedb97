-- The code of the schema as this version has it: routines, trigger functions, triggers,
-- row-level security and privileges, loaded by the upgrade files after their own changes of
-- tables. Every file it loads can run again; together they need the tables and columns of every
-- upgrade, so the code is loaded only once the database has them all (novra.schema_version):
-- an upgrade that is not the last one the database lacks leaves it to the last.

\set ON_ERROR_STOP on

select not exists (select 1 from unnest(novra.schema_version_ordem()) v
                    where v not in (select s.versao from novra.schema_version s)) as codigo_completo
\gset
\if :codigo_completo
\ir routines.sql
\ir ocupacao_endereco.sql
\ir registro_peso.sql
\ir triggers.sql
\ir politicas.sql
\ir grants.sql
\else
\echo 'The routines, triggers and privileges of this version are loaded by the last upgrade the database lacks.'
\endif

-- Upgrade of an installed database: the indexes that keep the module's statements quick
-- however much history the server holds (see README.md, "Indexes for a server that holds
-- data"), as tables.sql creates them for a new install.
--
-- Each index is built with CREATE INDEX CONCURRENTLY: the tables stay open to reading and
-- writing while it is built (the workstations go on working), at the price of a longer build.
-- CONCURRENTLY cannot run inside a transaction: run the file as it is, with psql, as a
-- superuser (or the owner of the tables), at a quiet hour:
--     psql "CONNINFO" -X -q -v ON_ERROR_STOP=1 -f database/upgrade_indices.sql
--
-- Idempotent: an index already there is left alone, so a second run changes nothing. A build
-- that was interrupted (a cancelled run, a lost connection) leaves its index INVALID; the first
-- statement below drops such a leftover of these indexes, so that running the file again
-- completes the work. The index of side B alone, which the new one of side B and side A
-- replaces, is dropped last. Recorded in novra.schema_version at the end.

-- Read as UTF-8, with standard string literals, whatever the server's or database's defaults.
set client_encoding = 'UTF8';
set standard_conforming_strings = on;

\set ON_ERROR_STOP on
set client_min_messages = warning;

\ir schema_version.sql
call novra.schema_version_confere('upgrade_indices');

-- Leftovers of an interrupted build.
select format('drop index concurrently %s', i.indexrelid::regclass)
  from pg_index i
  join pg_class c on c.oid = i.indexrelid
  join pg_namespace n on n.oid = c.relnamespace
 where not i.indisvalid
   and (n.nspname, c.relname) in (('novra_pec', 'ix_acerto_lote_lote'),
                                  ('novra_pec', 'ix_preco_lote_abate_lote'),
                                  ('novra_pec', 'ix_carcaca_pesagem_endereco_b_a'),
                                  ('novra_pec', 'ix_carcaca_pesagem_estocada'),
                                  ('novra_pec', 'ix_carcaca_pesagem_estocada_b'),
                                  ('novra_pec', 'ix_historico_abertura_camara_camara'),
                                  ('novra_mat', 'ix_historico_bloqueio_endereco_endereco'))
\gexec

-- The settlements and the prices of a lot.
create index concurrently if not exists ix_acerto_lote_lote
    on novra_pec.acerto_lote (id_lote_abate);
create index concurrently if not exists ix_preco_lote_abate_lote
    on novra_pec.preco_lote_abate (id_lote_abate);

-- The rows at an address (side B; side A has its index already), and the carcasses still
-- stored there (the single-product rule).
create index concurrently if not exists ix_carcaca_pesagem_endereco_b_a
    on novra_pec.carcaca_pesagem (id_endereco_almoxarifado_b, id_endereco_almoxarifado);
create index concurrently if not exists ix_carcaca_pesagem_estocada
    on novra_pec.carcaca_pesagem (id_endereco_almoxarifado) where data_baixa is null;
create index concurrently if not exists ix_carcaca_pesagem_estocada_b
    on novra_pec.carcaca_pesagem (id_endereco_almoxarifado_b) where data_baixa is null;

-- The latest opening of a chamber, the latest block of an address.
create index concurrently if not exists ix_historico_abertura_camara_camara
    on novra_pec.historico_abertura_camara (id_camara, data_abate);
create index concurrently if not exists ix_historico_bloqueio_endereco_endereco
    on novra_mat.historico_bloqueio_endereco (id_endereco_almoxarifado, data);

-- Replaced by ix_carcaca_pesagem_endereco_b_a.
drop index concurrently if exists novra_pec.ix_carcaca_pesagem_endereco_b;

-- Room kept on each page of the weighing rows and their records, so that a weight corrected or
-- a record completed writes its new version on the same page without touching the indexes.
-- Pages written from now on keep it; those written before stay as they are until rewritten.
-- Takes a lock that lets the workstations read and write meanwhile, for an instant.
alter table novra_pec.carcaca_pesagem set (fillfactor = 90);
alter table novra_pec.registro_abate set (fillfactor = 90);

-- The planner's statistics of the tables whose indexes changed.
analyze novra_pec.acerto_lote;
analyze novra_pec.preco_lote_abate;
analyze novra_pec.carcaca_pesagem;
analyze novra_pec.historico_abertura_camara;
analyze novra_mat.historico_bloqueio_endereco;

call novra.schema_version_registra('upgrade_indices');

-- The occupancy of the storage addresses: how many weighing rows point at each address, on
-- side A or on side B (a row whose two sides name the same address counts once), over every lot
-- ever slaughtered. The address rules of the generation read an address's count here instead of
-- counting its rows, which grow with the years.
--
-- The trigger functions below keep it as rows are inserted, change address and are deleted,
-- whoever writes them; a row changed without changing its addresses (a weight saved) fires
-- nothing. Within a row the addresses are changed in the order of their keys, so that two
-- workstations never wait for each other's addresses in opposite orders. The functions run as
-- their owner: the workstations read the counts and never write them (grants.sql). Their
-- triggers are in triggers.sql, with every trigger of the weighing rows.
--
-- Loaded by install.sql (before triggers.sql), and by the upgrade files into an installed
-- database; every statement can run again.

-- Read as UTF-8, with standard string literals, whatever the server's or database's defaults.
set client_encoding = 'UTF8';
set standard_conforming_strings = on;

create table if not exists novra_pec.ocupacao_endereco_carcaca (
    id_endereco_almoxarifado numeric not null,
    quantidade               bigint not null,
    constraint pk_ocupacao_endereco_carcaca primary key (id_endereco_almoxarifado)
);

-- The addresses a weighing row counts for: side A and side B, each once, none when null.
create or replace function novra_pec.enderecos_da_carcaca(p_a numeric, p_b numeric) returns setof numeric
    language sql immutable
as $$
    select distinct e from unnest(array[p_a, p_b]) e where e is not null
$$;

create or replace function novra_pec.carcaca_pesagem_ocupacao_endereco() returns trigger
    language plpgsql security definer set search_path = pg_catalog, pg_temp
as $$
declare
    v_entram numeric[] := '{}';
    v_saem numeric[] := '{}';
begin
    if tg_op in ('INSERT', 'UPDATE') then
        v_entram := array(select e from novra_pec.enderecos_da_carcaca(new.id_endereco_almoxarifado,
                                                                       new.id_endereco_almoxarifado_b) e);
    end if;
    if tg_op in ('UPDATE', 'DELETE') then
        v_saem := array(select e from novra_pec.enderecos_da_carcaca(old.id_endereco_almoxarifado,
                                                                     old.id_endereco_almoxarifado_b) e);
    end if;
    insert into novra_pec.ocupacao_endereco_carcaca as o (id_endereco_almoxarifado, quantidade)
    select d.id, sum(d.delta)
      from (select e, 1 from unnest(v_entram) e
            union all
            select e, -1 from unnest(v_saem) e) d (id, delta)
     group by d.id
    having sum(d.delta) <> 0
     order by d.id
        on conflict (id_endereco_almoxarifado)
        do update set quantidade = o.quantidade + excluded.quantidade;
    return null;
end
$$;

-- Counts every address again from the weighing rows: for a database whose rows were written
-- with the triggers off (a bulk load under session_replication_role replica), and by the
-- upgrade that adds the counts to an installed database. Run as the owner of the tables.
create or replace function novra_pec.recalcula_ocupacao_endereco() returns void
    language plpgsql security definer set search_path = pg_catalog, pg_temp
as $$
begin
    truncate novra_pec.ocupacao_endereco_carcaca;
    insert into novra_pec.ocupacao_endereco_carcaca (id_endereco_almoxarifado, quantidade)
    select e.id, count(*)
      from novra_pec.carcaca_pesagem c
     cross join lateral novra_pec.enderecos_da_carcaca(c.id_endereco_almoxarifado,
                                                       c.id_endereco_almoxarifado_b) e (id)
     group by e.id;
end
$$;

create or replace function novra_pec.carcaca_pesagem_ocupacao_zera() returns trigger
    language plpgsql security definer set search_path = pg_catalog, pg_temp
as $$
begin
    truncate novra_pec.ocupacao_endereco_carcaca;
    return null;
end
$$;

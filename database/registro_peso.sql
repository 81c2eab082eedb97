-- The weighing record: the weights of a lot's rows as they were measured, kept apart from the
-- editable rows, chained by hash so that a later change can be told.
--
-- One record per weight that reached a weighing row at a scale station, or that replaced a
-- recorded weight anywhere. A capture (tipo 'C') holds all that is needed to rebuild the
-- measurement: the weight as the indicator sent it, its unit and resolution, gross or net with
-- the tare, the frame byte for byte, the station, its link and the settling, the login and the
-- server's clock. A weight typed at a scale station, or typed over a recorded weight (tipo
-- 'D'), is kept the same way without a frame. A replacement names the record of that side it
-- corrects and the saved weight it replaced.
--
-- Records are written only by novra_pec.pkg_captura_peso_registra, in the transaction that
-- saves the row (a cancelled save leaves none), and never changed: the module's roles may read
-- them and call that routine, not insert, update or delete them. Each record carries a SHA-256
-- over its content (novra_pec.captura_peso_conteudo), which includes the previous record's
-- hash, in one chain per lot; the chain's head (captura_peso_cadeia) tells a record removed
-- from the end. `pesagem verify --lot N` walks the chain and compares every stored weight with
-- its last record. There is no foreign key to the weighing row: a deleted row's records stay.
--
-- Each stored weight also says where it came from (carcaca_pesagem.origem_peso1/2: 'D' typed,
-- 'C' captured, 'I' imported, 'G' generated) and which record it came with (registro_peso1/2),
-- both kept by the trigger below: an updated weight is 'C' only when a capture record with that
-- very weight was written in the same transaction.
--
-- The trigger that keeps the origin is created in triggers.sql, with every trigger of the
-- weighing rows, and the record's privileges in grants.sql. Included by install.sql before
-- them, and by the upgrade files for an installed database. Idempotent: a second run changes
-- nothing.

-- Read as UTF-8, with standard string literals, whatever the server's or database's defaults.
set client_encoding = 'UTF8';
set standard_conforming_strings = on;

create sequence if not exists novra_pec.sq_captura_peso;
create table if not exists novra_pec.captura_peso (
    id_captura_peso       numeric not null,
    id_lote_abate         numeric not null,
    sequencia             numeric not null,       -- position in the lot's chain, from 1
    id_carcaca_pesagem    numeric not null,
    carcaca               numeric,                -- the carcass number of that side then
    lado                  numeric(1) not null,    -- 1: PESO1, 2: PESO2
    tipo                  varchar(1) not null,    -- 'C' captured, 'D' typed
    peso                  numeric,                -- as read (or typed); null: a weight cleared
    unidade               varchar(5),
    casas                 numeric(1),             -- decimals the indicator showed
    divisao               numeric,                -- its increment, when the frame tells it
    liquido               numeric(1) not null default 0,
    tara                  numeric,
    quadro                bytea,                  -- the indicator's frame, byte for byte
    estacao               varchar(60),
    ligacao               varchar(200),
    assentamento          numeric,                -- which settling of the link it was
    usuario               varchar(63) not null,   -- the login (session_user)
    data                  timestamptz not null,   -- the server's clock
    id_captura_corrigida  numeric,                -- the earlier record of this side it replaces
    peso_substituido      numeric,                -- the saved weight it replaced
    transacao             xid8 not null,          -- tells the row's save its own records
    hash_anterior         bytea not null,
    hash                  bytea not null,
    constraint pk_captura_peso primary key (id_captura_peso),
    constraint uk_captura_peso_sequencia unique (id_lote_abate, sequencia),
    constraint ck_captura_peso check (
        lado in (1, 2) and tipo in ('C', 'D') and liquido in (0, 1)
        and (tipo = 'D' or (peso is not null and quadro is not null))
        and octet_length(hash) = 32 and octet_length(hash_anterior) = 32)
);
create index if not exists ix_captura_peso_carcaca
    on novra_pec.captura_peso (id_carcaca_pesagem, lado, id_captura_peso);

-- The head of each lot's chain: how many records it holds and the last one's hash.
create table if not exists novra_pec.captura_peso_cadeia (
    id_lote_abate         numeric not null,
    sequencia             numeric not null,
    hash                  bytea not null,
    constraint pk_captura_peso_cadeia primary key (id_lote_abate)
);

-- What a record's hash is taken over: every column but the hash itself, in this order, each
-- as its text (numbers as numeric's own text, the frame and the previous hash in hexadecimal,
-- the clock in UTC to the microsecond), written as "<bytes>:<text>;" with its length in UTF-8
-- bytes, or "-;" for null, after the version "captura_peso/1;". `pesagem verify` builds the
-- same bytes on its side (weighing/record/VerificacaoRegistro.cpp).
create or replace function novra_pec.captura_peso_conteudo(r novra_pec.captura_peso) returns bytea
    language sql immutable
    set search_path = pg_catalog, pg_temp
as $$
    select convert_to('captura_peso/1;' || string_agg(
               case when c.t is null then '-;'
                    else octet_length(convert_to(c.t, 'UTF8'))::text || ':' || c.t || ';' end,
               '' order by c.n), 'UTF8')
      from (values
            (1, r.id_captura_peso::text), (2, r.id_lote_abate::text), (3, r.sequencia::text),
            (4, r.id_carcaca_pesagem::text), (5, r.carcaca::text), (6, r.lado::text),
            (7, r.tipo::text), (8, r.peso::text), (9, r.unidade::text), (10, r.casas::text),
            (11, r.divisao::text), (12, r.liquido::text), (13, r.tara::text),
            (14, encode(r.quadro, 'hex')), (15, r.estacao::text), (16, r.ligacao::text),
            (17, r.assentamento::text), (18, r.usuario::text),
            (19, to_char(r.data at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.US"Z"')),
            (20, r.id_captura_corrigida::text), (21, r.peso_substituido::text),
            (22, encode(r.hash_anterior, 'hex'))) as c(n, t)
$$;
comment on function novra_pec.captura_peso_conteudo(novra_pec.captura_peso) is
    'The bytes a weighing record''s SHA-256 is taken over (its columns and the previous hash)';

-- Writes one record of weight `p_lado` (1, 2) of weighing row `p_id_carcaca_pesagem` and
-- returns its key:
--   select novra_pec.pkg_captura_peso_registra(3, 1, 'C', 120.5, 'kg', 2, 0.01, 0, 0,
--          '\x53542c...'::bytea, 'BALANCA1', 'tcp:127.0.0.1:4001', 17, null)
-- The login, the server's clock, the lot, the carcass number, the record it corrects (the last
-- one of that side) and the chain come from the database, not from the caller. Refused when
-- the row does not exist, when the login may not work for the lot's company (42501), and when
-- the lot is closed (55000). Records of one lot are written one at a time (the chain's head is
-- held until the transaction ends).
create or replace function novra_pec.pkg_captura_peso_registra(
    p_id_carcaca_pesagem numeric, p_lado numeric, p_tipo varchar, p_peso numeric,
    p_unidade varchar, p_casas numeric, p_divisao numeric, p_liquido numeric, p_tara numeric,
    p_quadro bytea, p_estacao varchar, p_ligacao varchar, p_assentamento numeric,
    p_peso_substituido numeric)
    returns numeric
    language plpgsql security definer
    set search_path = pg_catalog, pg_temp
as $$
declare
    v_linha record;
    v_cadeia record;
    r novra_pec.captura_peso%rowtype;
begin
    if p_lado is null or p_lado not in (1, 2) then
        raise exception 'O lado do peso registrado deve ser 1 ou 2, não %.', coalesce(p_lado::text, 'nulo');
    end if;
    select c.id_lote_abate, case when p_lado = 1 then c.carcaca1 else c.carcaca2 end as carcaca
      into v_linha
      from novra_pec.carcaca_pesagem c
     where c.id_carcaca_pesagem = p_id_carcaca_pesagem;
    if not found then
        raise exception 'Pesagem de carcaça % não encontrada.', p_id_carcaca_pesagem;
    end if;
    -- The login that called (session_user), not the owner this routine runs as: the company
    -- check of every routine. A superuser is not refused.
    perform novra_pec.lote_abate_confere_permissao(v_linha.id_lote_abate);
    perform novra_pec.lote_abate_recusa_encerrado(v_linha.id_lote_abate);

    insert into novra_pec.captura_peso_cadeia (id_lote_abate, sequencia, hash)
    values (v_linha.id_lote_abate, 0, decode(repeat('00', 32), 'hex'))
    on conflict (id_lote_abate) do nothing;
    select k.sequencia, k.hash into v_cadeia
      from novra_pec.captura_peso_cadeia k
     where k.id_lote_abate = v_linha.id_lote_abate
       for update;

    r.id_captura_peso := nextval('novra_pec.sq_captura_peso');
    r.id_lote_abate := v_linha.id_lote_abate;
    r.sequencia := v_cadeia.sequencia + 1;
    r.id_carcaca_pesagem := p_id_carcaca_pesagem;
    r.carcaca := v_linha.carcaca;
    r.lado := p_lado;
    r.tipo := p_tipo;
    r.peso := p_peso;
    r.unidade := nullif(p_unidade, '');
    r.casas := p_casas;
    r.divisao := nullif(p_divisao, 0);
    r.liquido := coalesce(p_liquido, 0);
    r.tara := p_tara;
    r.quadro := p_quadro;
    r.estacao := nullif(p_estacao, '');
    r.ligacao := nullif(p_ligacao, '');
    r.assentamento := p_assentamento;
    r.usuario := session_user;
    r.data := clock_timestamp();
    r.id_captura_corrigida := (select max(a.id_captura_peso) from novra_pec.captura_peso a
                                where a.id_carcaca_pesagem = p_id_carcaca_pesagem and a.lado = p_lado);
    r.peso_substituido := p_peso_substituido;
    r.transacao := pg_current_xact_id();
    r.hash_anterior := v_cadeia.hash;
    r.hash := decode(repeat('00', 32), 'hex');
    r.hash := sha256(novra_pec.captura_peso_conteudo(r));

    insert into novra_pec.captura_peso values (r.*);
    update novra_pec.captura_peso_cadeia
       set sequencia = r.sequencia, hash = r.hash
     where id_lote_abate = r.id_lote_abate;
    return r.id_captura_peso;
end
$$;
comment on function novra_pec.pkg_captura_peso_registra(numeric, numeric, varchar, numeric, varchar, numeric,
                                                        numeric, numeric, numeric, bytea, varchar, varchar,
                                                        numeric, numeric) is
    'Writes a weighing record (a captured or typed weight) in the lot''s hash chain; returns its key';

-- The origin of each stored weight and the record it came with. On insert the writer names
-- the origin (the import 'I', the generation 'G', anything else 'D') and no record: no row is
-- born captured, since a capture is recorded against an existing row. On update a changed
-- weight takes the last record of that side written by the same transaction when it holds that
-- very weight (origin 'C' or 'D' as the record says), and otherwise origin 'D' and the record it
-- had before, which no longer matches it: `pesagem verify` names such a row. An unchanged weight
-- keeps both, whatever the update says. Its triggers, tg_carcaca_pesagem_origem_peso_insert and
-- _update, are in triggers.sql.
create or replace function novra_pec.carcaca_pesagem_origem_peso() returns trigger
    language plpgsql
    set search_path = pg_catalog, pg_temp
as $$
declare
    v_lado int;
    v_peso numeric;
    v_origem varchar;
    v_registro_id numeric;
    v_registro record;
begin
    for v_lado in 1 .. 2 loop
        if tg_op = 'INSERT' then
            v_origem := case when v_lado = 1 then new.origem_peso1 else new.origem_peso2 end;
            if v_origem is null or v_origem = 'C' then
                v_origem := 'D';
            end if;
            v_registro_id := null;
        else
            v_peso := case when v_lado = 1 then new.peso1 else new.peso2 end;
            v_origem := case when v_lado = 1 then old.origem_peso1 else old.origem_peso2 end;
            v_registro_id := case when v_lado = 1 then old.registro_peso1 else old.registro_peso2 end;
            if v_peso is distinct from (case when v_lado = 1 then old.peso1 else old.peso2 end) then
                select a.id_captura_peso, a.tipo, a.peso into v_registro
                  from novra_pec.captura_peso a
                 where a.id_carcaca_pesagem = new.id_carcaca_pesagem and a.lado = v_lado
                   and a.transacao = pg_current_xact_id_if_assigned()
                 order by a.id_captura_peso desc
                 limit 1;
                if found and v_registro.peso is not distinct from v_peso then
                    v_origem := v_registro.tipo;
                    v_registro_id := v_registro.id_captura_peso;
                else
                    v_origem := 'D';
                end if;
            end if;
        end if;
        if v_lado = 1 then
            new.origem_peso1 := v_origem;
            new.registro_peso1 := v_registro_id;
        else
            new.origem_peso2 := v_origem;
            new.registro_peso2 := v_registro_id;
        end if;
    end loop;
    return new;
end
$$;

-- Session handover table novra.novra_session.
--
-- The host writes one row per connection parameter (name, c_value, n_value) and the
-- module reads and deletes them:
--     insert into novra.novra_session (name, c_value, n_value) values ('*BDE*USER NAME', 'operador', 1)
--     select * from novra.novra_session where name like '*BDE*%' order by n_value
--     delete from novra.novra_session where name like '*BDE*%'
-- The rows may carry the account's password, so each row belongs to the database session
-- that wrote it: no other session sees, changes or deletes it through novra.novra_session,
-- whatever its role (a superuser could still read the base table directly).
--
-- novra.novra_session_dados holds the rows with the identity of the writing session: its
-- backend pid and that backend's start time, so that a later session that happens to get
-- the same pid does not inherit stale rows. Nobody is granted the base table (grants.sql). The view
-- novra.novra_session shows the current session's rows only; it is auto-updatable, runs
-- against the base table with its owner's rights, and its CHECK OPTION keeps rows from
-- being written for another session. Inserting through the view also purges the rows of
-- sessions that have ended.

-- Read as UTF-8, with standard string literals, whatever the server's or database's defaults.
set client_encoding = 'UTF8';
set standard_conforming_strings = on;

-- Start time of the current backend, independent of the date settings of the session.
create function novra.sessao_inicio() returns timestamptz
    language sql stable security definer
    set search_path = pg_catalog, pg_temp
as $$
    select a.backend_start from pg_catalog.pg_stat_activity a where a.pid = pg_catalog.pg_backend_pid()
$$;
comment on function novra.sessao_inicio() is 'Start time of the current backend (session identity with its pid)';

create table novra.novra_session_dados (
    id_novra_session bigint generated always as identity,
    sessao_pid       integer not null default pg_backend_pid(),
    sessao_inicio    timestamptz not null default novra.sessao_inicio(),
    name             varchar(200),
    c_value          text,
    n_value          numeric,
    constraint pk_novra_session_dados primary key (id_novra_session)
);
create index ix_novra_session_dados_sessao on novra.novra_session_dados (sessao_pid, sessao_inicio);

create view novra.novra_session with (security_barrier) as
    select d.name, d.c_value, d.n_value
      from novra.novra_session_dados d
     where d.sessao_pid = pg_backend_pid()
       and d.sessao_inicio = novra.sessao_inicio()
    with cascaded check option;
comment on view novra.novra_session is
    'Connection parameters handed over by the host; only the rows of the current session';

-- Removes rows left behind by sessions that no longer exist.
create function novra.novra_session_limpa() returns trigger
    language plpgsql security definer
    set search_path = pg_catalog, pg_temp
as $$
begin
    delete from novra.novra_session_dados d
     where not exists (select 1
                         from pg_catalog.pg_stat_activity a
                        where a.pid = d.sessao_pid
                          and a.backend_start = d.sessao_inicio);
    return null;
end
$$;

create trigger tg_novra_session_limpa
    after insert on novra.novra_session_dados
    for each statement execute function novra.novra_session_limpa();

-- Roles of the enterprise system. Roles belong to the whole cluster, not to one database:
-- each is created only when it does not exist yet, so that the schema can be installed
-- into several databases of the same cluster (a concurrent install that creates the same
-- role first is tolerated too).
--
-- novra_user  NOLOGIN; holds every privilege the weighing module needs (grants.sql).
-- operador    the demonstration login; member of novra_user with INHERIT (grants.sql), no
--             password (the private server trusts its owner's Unix socket).
--
-- At a plant each operator logs in as a role of their own, a member of novra_user, whose
-- companies novra.usuario_empresa names (database/README.md, "Roles"); the demonstration keeps
-- the one login operador.

-- Read as UTF-8, with standard string literals, whatever the server's or database's defaults.
set client_encoding = 'UTF8';
set standard_conforming_strings = on;

do $roles$
begin
    if not exists (select 1 from pg_roles where rolname = 'novra_user') then
        begin
            create role novra_user nologin;
        exception when duplicate_object or unique_violation then
            null;
        end;
    end if;

    if not exists (select 1 from pg_roles where rolname = 'operador') then
        begin
            create role operador login inherit;
        exception when duplicate_object or unique_violation then
            null;
        end;
    end if;
end
$roles$;

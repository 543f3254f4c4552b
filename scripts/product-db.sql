-- The product database of cenlu: the release record and notices (`up`), the package list
-- (`fyrj`), and the one account the program connects with. Every copy of the program carries
-- that account's password, so the account may do no more than the program does: read both
-- tables and write the user count `up.sl`. It cannot publish a version, a hash, a notice or a
-- package, and sees no other table.
--
-- Run it as an administrator in the product's database, after naming the account (the
-- password goes in through the pipe, not the command line):
--
--   { echo "SET @app_user='cenlu', @app_host='%', @app_password='...';"
--     cat scripts/product-db.sql; } | mariadb -u root toup
--
-- Piped in, the client stops at the first error. Typed in with SOURCE it goes on after one,
-- so every statement about the account also fails by itself when a value is missing.
--
-- It can run again: tables are created only when missing, the hash column is added to an
-- older `up`, the password is set anew, and every other right the account had is taken away.

EXECUTE IMMEDIATE IF(DATABASE() IS NULL,
  'SIGNAL SQLSTATE ''45000'' SET MESSAGE_TEXT = ''choose the product database first (USE toup)''',
  'DO 0');
EXECUTE IMMEDIATE IF(@app_user IS NULL OR @app_user = '' OR @app_host IS NULL
                     OR @app_password IS NULL OR @app_password = '',
  'SIGNAL SQLSTATE ''45000'' SET MESSAGE_TEXT = ''set @app_user, @app_host and @app_password first''',
  'DO 0');

CREATE TABLE IF NOT EXISTS up (
  v VARCHAR(32) NOT NULL PRIMARY KEY,        -- product key; the program reads 'vo_mu'
  version DOUBLE NOT NULL DEFAULT 0,         -- newest published version
  sl INT NOT NULL DEFAULT 0,                 -- user count, the only value the program writes
  w TEXT,                                    -- update log, lines separated by |
  gg MEDIUMTEXT,                             -- notices separated by ||
  sha256 CHAR(64) NOT NULL DEFAULT ''        -- SHA-256 of the published program file
) CHARACTER SET utf8mb4;
ALTER TABLE up ADD COLUMN IF NOT EXISTS sha256 CHAR(64) NOT NULL DEFAULT '';

CREATE TABLE IF NOT EXISTS fyrj (
  id INT AUTO_INCREMENT PRIMARY KEY,
  name VARCHAR(255),                         -- package name
  jianjie TEXT,                              -- short description
  url TEXT                                   -- address of its download page
) CHARACTER SET utf8mb4;

-- NULL (and so a failing statement) when a value is missing.
SET @cenlu_account = CONCAT(QUOTE(NULLIF(@app_user, '')), '@', QUOTE(@app_host));
SET @cenlu_password = QUOTE(NULLIF(@app_password, ''));
SET @cenlu_db = CONCAT('`', REPLACE(DATABASE(), '`', '``'), '`');
EXECUTE IMMEDIATE CONCAT('CREATE USER IF NOT EXISTS ', @cenlu_account,
                         ' IDENTIFIED BY ', @cenlu_password);
EXECUTE IMMEDIATE CONCAT('ALTER USER ', @cenlu_account, ' IDENTIFIED BY ', @cenlu_password);
EXECUTE IMMEDIATE CONCAT('REVOKE ALL PRIVILEGES, GRANT OPTION FROM ', @cenlu_account);
EXECUTE IMMEDIATE CONCAT('GRANT SELECT ON ', @cenlu_db, '.up TO ', @cenlu_account);
EXECUTE IMMEDIATE CONCAT('GRANT UPDATE (sl) ON ', @cenlu_db, '.up TO ', @cenlu_account);
EXECUTE IMMEDIATE CONCAT('GRANT SELECT ON ', @cenlu_db, '.fyrj TO ', @cenlu_account);
SET @cenlu_account = NULL, @cenlu_password = NULL, @cenlu_db = NULL, @app_password = NULL;

-- An index for the expert's earlier comments, read with every sheet: this expert's results of one
-- task straight from the index, whatever the size of the region's season (without it the read
-- goes through every result of the expert). Safe to run again: an index already there by its
-- name is left alone. Runs on MySQL and MariaDB alike.
--
--   mariadb sorev < services/db/migrations/005_comments_index.sql

DROP PROCEDURE IF EXISTS vardex_add_index;
DELIMITER //
CREATE PROCEDURE vardex_add_index(IN tbl VARCHAR(64), IN idx VARCHAR(64), IN cols VARCHAR(255))
BEGIN
  IF NOT EXISTS (SELECT 1 FROM information_schema.STATISTICS
                 WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = tbl AND INDEX_NAME = idx) THEN
    SET @sql = CONCAT('ALTER TABLE `', tbl, '` ADD KEY `', idx, '` (', cols, ')');
    PREPARE step FROM @sql;
    EXECUTE step;
    DEALLOCATE PREPARE step;
  END IF;
END//
DELIMITER ;

CALL vardex_add_index('zet_result', 'expert_task', '`expertID`, `evalutionsystemID`');

DROP PROCEDURE vardex_add_index;

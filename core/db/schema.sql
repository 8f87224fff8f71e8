-- The client database. Runs at every start, so tables, indexes and the fixed
-- triggers are created only when missing, while the views and the triggers
-- whose definitions may change are dropped and created again. The write lock
-- is taken at the start, so a busy file is waited for rather than failing
-- halfway through with a lock conflict.
BEGIN IMMEDIATE TRANSACTION;

CREATE TABLE IF NOT EXISTS tblSchedule(`PKID` INTEGER PRIMARY KEY AUTOINCREMENT, `FROM` TEXT, `TO` TEXT, `CONTACT` TEXT, `MESSAGE` TEXT, `SIZE` NUMERIC, `CODING` NUMERIC, `BATCH` TEXT, `SCHEDULEDTIME` INTEGER DEFAULT (strftime('%s','now')));
CREATE INDEX IF NOT EXISTS IDX_SCHEDULE_FROM ON tblSchedule(`FROM`);
CREATE INDEX IF NOT EXISTS IDX_SCHEDULE_TO ON tblSchedule(`TO`);
CREATE INDEX IF NOT EXISTS IDX_SCHEDULE_PHONE ON tblSchedule(`CONTACT`);
CREATE INDEX IF NOT EXISTS IDX_SCHEDULE_MSG ON tblSchedule(`MESSAGE`);
CREATE INDEX IF NOT EXISTS IDX_SCHEDULE_SIZE ON tblSchedule(`SIZE`);
CREATE INDEX IF NOT EXISTS IDX_SCHEDULE_BATCH ON tblSchedule(`BATCH`);
CREATE INDEX IF NOT EXISTS IDX_SCHEDULE_CODING ON tblSchedule(`CODING`);
CREATE INDEX IF NOT EXISTS IDX_SCHEDULE_SCHEDULEDTIME ON tblSchedule(`SCHEDULEDTIME`);

CREATE TABLE IF NOT EXISTS tblDraft(`PKID` INTEGER PRIMARY KEY AUTOINCREMENT, `FROM` TEXT, `TO` TEXT, `CONTACT` TEXT, `MESSAGE` TEXT, `SIZE` NUMERIC, `CODING` NUMERIC, `BATCH` TEXT, `CREATEDTIME` INTEGER DEFAULT (strftime('%s','now')), `ISNEW` INTEGER);
CREATE INDEX IF NOT EXISTS IDX_DRAFT_FROM ON tblDraft(`FROM`);
CREATE INDEX IF NOT EXISTS IDX_DRAFT_TO ON tblDraft(`TO`);
CREATE INDEX IF NOT EXISTS IDX_DRAFT_PHONE ON tblDraft(`CONTACT`);
CREATE INDEX IF NOT EXISTS IDX_DRAFT_MSG ON tblDraft(`MESSAGE`);
CREATE INDEX IF NOT EXISTS IDX_DRAFT_SIZE ON tblDraft(`SIZE`);
CREATE INDEX IF NOT EXISTS IDX_DRAFT_CODING ON tblDraft(`CODING`);
CREATE INDEX IF NOT EXISTS IDX_DRAFT_BATCH ON tblDraft(`BATCH`);
CREATE INDEX IF NOT EXISTS IDX_DRAFT_CREATEDTIME ON tblDraft(`CREATEDTIME`);

CREATE TABLE IF NOT EXISTS tblInbox(`PKID` INTEGER PRIMARY KEY AUTOINCREMENT, `FROM` TEXT, `CONTACT` TEXT, `TO` TEXT, `MESSAGE` TEXT, `SIZE` NUMERIC, `CODING` NUMERIC, `RECEIVEDTIME` INTEGER DEFAULT (strftime('%s','now')), `ISNEW` INTEGER);

CREATE TABLE IF NOT EXISTS tblOutbox(`PKID` INTEGER PRIMARY KEY AUTOINCREMENT, `FROM` TEXT, `TO` TEXT, `CONTACT` TEXT, `MESSAGE` TEXT, `SIZE` NUMERIC, `CODING` NUMERIC, `BATCH` TEXT, `CREATEDTIME` INTEGER DEFAULT (strftime('%s','now')), `ISNEW` INTEGER);
-- The Outbox and Sent Items keep no index on the contact or the coding, and
-- Sent Items none on the recipient: their folders show those columns as
-- computed texts (a contact with its number, a coding name), which such an
-- index cannot order; their searches are substring matches, and nothing looks
-- a row up by them (the Outbox's duplicate check looks up the recipient, so
-- that index stays). Every sent message would otherwise pay for them twice,
-- on leaving the Outbox and on entering Sent Items.
DROP INDEX IF EXISTS IDX_OUTBOX_PHONE;
DROP INDEX IF EXISTS IDX_OUTBOX_CODING;
DROP INDEX IF EXISTS IDX_SENTITEMS_TO;
DROP INDEX IF EXISTS IDX_SENTITEMS_PHONE;
DROP INDEX IF EXISTS IDX_SENTITEMS_CODING;
CREATE INDEX IF NOT EXISTS IDX_OUTBOX_FROM ON tblOutbox(`FROM`);
CREATE INDEX IF NOT EXISTS IDX_OUTBOX_TO ON tblOutbox(`TO`);
CREATE INDEX IF NOT EXISTS IDX_OUTBOX_MSG ON tblOutbox(`MESSAGE`);
CREATE INDEX IF NOT EXISTS IDX_OUTBOX_SIZE ON tblOutbox(`SIZE`);
CREATE INDEX IF NOT EXISTS IDX_OUTBOX_BATCH ON tblOutbox(`BATCH`);
CREATE INDEX IF NOT EXISTS IDX_OUTBOX_CREATEDTIME ON tblOutbox(`CREATEDTIME`);

CREATE TABLE IF NOT EXISTS tblSentItems(`PKID` INTEGER PRIMARY KEY AUTOINCREMENT, `FROM` TEXT, `TO` TEXT, `CONTACT` TEXT, `MESSAGE` TEXT, `SIZE` NUMERIC, `CODING` NUMERIC, `BATCH` TEXT, `SENTTIME` INTEGER, `fkStatusId` INTEGER, `STATUSTIME` INTEGER, FOREIGN KEY(fkStatusId) REFERENCES tblSentStatus(pkId));
CREATE INDEX IF NOT EXISTS IDX_SENTITEMS_FROM ON tblSentItems(`FROM`);
CREATE INDEX IF NOT EXISTS IDX_SENTITEMS_MSG ON tblSentItems(`MESSAGE`);
CREATE INDEX IF NOT EXISTS IDX_SENTITEMS_SIZE ON tblSentItems(`SIZE`);
CREATE INDEX IF NOT EXISTS IDX_SENTITEMS_BATCH ON tblSentItems(`BATCH`);
CREATE INDEX IF NOT EXISTS IDX_SENTITEMS_SENTTIME ON tblSentItems(`SENTTIME`);
CREATE INDEX IF NOT EXISTS IDX_SENTITEMS_STATUSTIME ON tblSentItems(`STATUSTIME`);
-- The sent messages still waiting for their delivery report, which the poll
-- looks for every minute: only those rows are indexed, so the look-up is one
-- index search and the index costs nothing for the reported rest.
CREATE INDEX IF NOT EXISTS IDX_SENTITEMS_PENDING ON tblSentItems(`fkStatusId`) WHERE `fkStatusId` = 0;

CREATE TABLE IF NOT EXISTS tblDeletedItems(`PKID` INTEGER PRIMARY KEY AUTOINCREMENT, `FROM` TEXT, `TO` TEXT, `CONTACT` TEXT, `MESSAGE` TEXT, `CODING` NUMERIC, `SIZE` NUMERIC, `DELETEDTIME` INTEGER DEFAULT (strftime('%s','now')), `ORIGIN` NUMERIC, `TIME` INTEGER, `BATCH` TEXT, `CREATEDTIME` INTEGER, `fkStatusId` INTEGER, `STATUSTIME` INTEGER, `fkId` INTEGER, FOREIGN KEY(fkStatusId) REFERENCES tblSentStatus(pkId));
CREATE INDEX IF NOT EXISTS IDX_DELETEDITEMS_FROM ON tblDeletedItems(`FROM`);
CREATE INDEX IF NOT EXISTS IDX_DELETEDITEMS_TO ON tblDeletedItems(`TO`);
CREATE INDEX IF NOT EXISTS IDX_DELETEDITEMS_PHONE ON tblDeletedItems(`CONTACT`);
CREATE INDEX IF NOT EXISTS IDX_DELETEDITEMS_MSG ON tblDeletedItems(`MESSAGE`);
CREATE INDEX IF NOT EXISTS IDX_DELETEDITEMS_CODING ON tblDeletedItems(`CODING`);
CREATE INDEX IF NOT EXISTS IDX_DELETEDITEMS_SIZE ON tblDeletedItems(`SIZE`);
CREATE INDEX IF NOT EXISTS IDX_DELETEDITEMS_DELETEDTIME ON tblDeletedItems(`DELETEDTIME`);
CREATE INDEX IF NOT EXISTS IDX_DELETEDITEMS_ORIGIN ON tblDeletedItems(`ORIGIN`);
CREATE INDEX IF NOT EXISTS IDX_DELETEDITEMS_FKID ON tblDeletedItems(`fkId`);

CREATE TABLE IF NOT EXISTS tblGroup(`PKID` INTEGER PRIMARY KEY, `Name` TEXT CHECK(LENGTH(`Name`)), `Comment` TEXT, `Created` INTEGER DEFAULT (strftime('%s','now')), `IconId` INTEGER DEFAULT 0, UNIQUE (`Name`));

CREATE TABLE IF NOT EXISTS tblContact(`PKID` INTEGER PRIMARY KEY, `TITLE` TEXT, `NAME` TEXT, `SURNAME` TEXT, `EMAIL` TEXT, `GSM` TEXT CHECK(LENGTH(`GSM`)), `COMPANY` TEXT, `COUNTRY` TEXT, `REMARK` TEXT, `BIRTHDATE` DATE, `GROUPS` INTEGER DEFAULT 0, `HGROUPS` INTEGER DEFAULT 0, UNIQUE(`GSM`));
CREATE INDEX IF NOT EXISTS IDX_CONTACT_NAME ON tblContact(`NAME`);
CREATE INDEX IF NOT EXISTS IDX_CONTACT_SURNAME ON tblContact(`SURNAME`);
CREATE INDEX IF NOT EXISTS IDX_CONTACT_TITLE ON tblContact(`TITLE`);
CREATE INDEX IF NOT EXISTS IDX_CONTACT_EMAIL ON tblContact(`EMAIL`);
CREATE INDEX IF NOT EXISTS IDX_CONTACT_GSM ON tblContact(`GSM`);
CREATE INDEX IF NOT EXISTS IDX_CONTACT_COMPANY ON tblContact(`COMPANY`);
CREATE INDEX IF NOT EXISTS IDX_CONTACT_COUNTRY ON tblContact(`COUNTRY`);
CREATE INDEX IF NOT EXISTS IDX_CONTACT_REMARK ON tblContact(`REMARK`);
CREATE INDEX IF NOT EXISTS IDX_CONTACT_BIRTHDATE ON tblContact(`BIRTHDATE`);
CREATE INDEX IF NOT EXISTS IDX_CONTACT_GROUPS ON tblContact(`GROUPS`);
CREATE INDEX IF NOT EXISTS IDX_CONTACT_HGROUPS ON tblContact(`HGROUPS`);

CREATE TABLE IF NOT EXISTS tblTemplates(`PKID` INTEGER PRIMARY KEY, `NAME` TEXT CHECK(LENGTH(`NAME`)), `DESCRIPTION` TEXT, `CREATED` INTEGER DEFAULT (strftime('%s','now')), UNIQUE (`NAME`));

CREATE TABLE IF NOT EXISTS tblOptions(`PKID` INTEGER PRIMARY KEY, `APPID` TEXT, `USERNAME` TEXT);

CREATE TABLE IF NOT EXISTS tblSentStatus(`PKID` INTEGER PRIMARY KEY, `STATUS` TEXT CHECK(LENGTH(`STATUS`)), UNIQUE (`STATUS`));
CREATE INDEX IF NOT EXISTS IDX_SENTSTATUS_NAME ON tblSentStatus(`STATUS`);

-- Status names follow the current language. A key whose text is missing,
-- empty or shared with another key keeps the key itself as its name, so one
-- faulty language text cannot stop the rest of this script.
delete from tblSentStatus;
WITH statuskey(id, name) AS (VALUES
  (10, 'NOT_ALLOWED'), (9, 'INVALID_DESTINATION_ADDRESS'), (8, 'INVALID_SOURCE_ADDRESS'),
  (7, 'ROUTE_NOT_AVAILABLE'), (6, 'NOT_ENOUGH_CREDITS'), (5, 'INVALID_MESSAGE_FORMAT'),
  (4, 'NOT_SENT'), (3, 'NOT_DELIVERED'), (2, 'SENT'), (1, 'DELIVERED'), (0, 'SUBMITTED'),
  (-1, 'Send error'), (-2, 'Not enough credit'), (-3, 'Network not covered'),
  (-4, 'Socket exception'), (-5, 'Invalid credentials'), (-6, 'Missing destination'),
  (-7, 'Missing SMS text'), (-8, 'Missing sender name'), (-9, 'Invalid format'),
  (-10, 'Missing username'), (-11, 'Missing password'), (-12, 'Missing WAP URL'),
  (-13, 'Invalid destination'), (-14, 'Invalid data-coding'), (-15, 'Invalid ESM class'),
  (-16, 'Invalid SRCTON'), (-17, 'Invalid SRCNPI'), (-18, 'Invalid DESTTON'),
  (-19, 'Invalid DESTNPI'), (-20, 'Invalid type'), (-22, 'XML Error'),
  (-23, 'Error processing'), (-24, 'Missing barcode'), (-25, 'Missing barcode validity period'),
  (-26, 'COM error'), (-27, 'Invalid send time'), (-28, 'Invalid delivery report push URL'),
  (-29, 'JSON error'), (-99, 'General error')),
statustext(id, name, text) AS (
  SELECT id, name, coalesce(nullif(translate(name), ''), name) FROM statuskey)
INSERT INTO tblSentStatus(pkId, Status)
  SELECT id, CASE WHEN (SELECT count(*) FROM statustext o WHERE o.text = t.text) > 1
                  THEN name ELSE text END
  FROM statustext t;

CREATE TABLE IF NOT EXISTS tblRegSenders(`PKID` INTEGER PRIMARY KEY, `NAME` TEXT);
CREATE INDEX IF NOT EXISTS IDX_REGSENDERS_NAME ON tblRegSenders(`NAME`);

-- What the folder tree's counters show, kept as the rows change: the tree
-- reads them at every folder click and after every change, so they must not
-- count whole folders. One row per counted folder, by its kind: TOTAL its
-- rows, MARKED the rows its counter singles out (new messages in the Inbox,
-- Sent Items submitted, sent or delivered). The triggers keep them within the
-- statement that changes the rows, whichever program writes; a file that has
-- no counts yet is counted once, here, inside the script's transaction.
CREATE TABLE IF NOT EXISTS tblFolderCounts(`ID` INTEGER PRIMARY KEY, `TOTAL` INTEGER NOT NULL, `MARKED` INTEGER NOT NULL);
INSERT INTO tblFolderCounts(`ID`, `TOTAL`, `MARKED`)
  SELECT 1, (SELECT count(*) FROM tblInbox), (SELECT count(*) FROM tblInbox WHERE `ISNEW` = 1)
  WHERE NOT EXISTS (SELECT 1 FROM tblFolderCounts WHERE `ID` = 1);
INSERT INTO tblFolderCounts(`ID`, `TOTAL`, `MARKED`)
  SELECT 2, (SELECT count(*) FROM tblSentItems), (SELECT count(*) FROM tblSentItems WHERE `fkStatusId` IN (0, 1, 2))
  WHERE NOT EXISTS (SELECT 1 FROM tblFolderCounts WHERE `ID` = 2);
INSERT INTO tblFolderCounts(`ID`, `TOTAL`, `MARKED`)
  SELECT 5, (SELECT count(*) FROM tblOutbox), 0
  WHERE NOT EXISTS (SELECT 1 FROM tblFolderCounts WHERE `ID` = 5);

CREATE TRIGGER IF NOT EXISTS trg_inbox_count_ai AFTER INSERT ON tblInbox FOR EACH ROW
BEGIN
  UPDATE tblFolderCounts SET `TOTAL` = `TOTAL` + 1, `MARKED` = `MARKED` + coalesce(NEW.`ISNEW` = 1, 0) WHERE `ID` = 1;
END;
CREATE TRIGGER IF NOT EXISTS trg_inbox_count_ad AFTER DELETE ON tblInbox FOR EACH ROW
BEGIN
  UPDATE tblFolderCounts SET `TOTAL` = `TOTAL` - 1, `MARKED` = `MARKED` - coalesce(OLD.`ISNEW` = 1, 0) WHERE `ID` = 1;
END;
CREATE TRIGGER IF NOT EXISTS trg_inbox_count_au AFTER UPDATE OF `ISNEW` ON tblInbox FOR EACH ROW
  WHEN coalesce(OLD.`ISNEW` = 1, 0) <> coalesce(NEW.`ISNEW` = 1, 0)
BEGIN
  UPDATE tblFolderCounts SET `MARKED` = `MARKED` + coalesce(NEW.`ISNEW` = 1, 0) - coalesce(OLD.`ISNEW` = 1, 0)
    WHERE `ID` = 1;
END;

CREATE TRIGGER IF NOT EXISTS trg_sent_count_ai AFTER INSERT ON tblSentItems FOR EACH ROW
BEGIN
  UPDATE tblFolderCounts SET `TOTAL` = `TOTAL` + 1, `MARKED` = `MARKED` + coalesce(NEW.`fkStatusId` IN (0, 1, 2), 0)
    WHERE `ID` = 2;
END;
CREATE TRIGGER IF NOT EXISTS trg_sent_count_ad AFTER DELETE ON tblSentItems FOR EACH ROW
BEGIN
  UPDATE tblFolderCounts SET `TOTAL` = `TOTAL` - 1, `MARKED` = `MARKED` - coalesce(OLD.`fkStatusId` IN (0, 1, 2), 0)
    WHERE `ID` = 2;
END;
CREATE TRIGGER IF NOT EXISTS trg_sent_count_au AFTER UPDATE OF `fkStatusId` ON tblSentItems FOR EACH ROW
  WHEN coalesce(OLD.`fkStatusId` IN (0, 1, 2), 0) <> coalesce(NEW.`fkStatusId` IN (0, 1, 2), 0)
BEGIN
  UPDATE tblFolderCounts
    SET `MARKED` = `MARKED` + coalesce(NEW.`fkStatusId` IN (0, 1, 2), 0) - coalesce(OLD.`fkStatusId` IN (0, 1, 2), 0)
    WHERE `ID` = 2;
END;

CREATE TRIGGER IF NOT EXISTS trg_outbox_count_ai AFTER INSERT ON tblOutbox FOR EACH ROW
BEGIN
  UPDATE tblFolderCounts SET `TOTAL` = `TOTAL` + 1 WHERE `ID` = 5;
END;
CREATE TRIGGER IF NOT EXISTS trg_outbox_count_ad AFTER DELETE ON tblOutbox FOR EACH ROW
BEGIN
  UPDATE tblFolderCounts SET `TOTAL` = `TOTAL` - 1 WHERE `ID` = 5;
END;

-- Folder views: a party column shows "name (number)" when the contact name is known.
DROP VIEW IF EXISTS vws;
CREATE VIEW vws AS SELECT `PKID`, `TO`, `FROM`, `FROM` AS `TXTFROM`,
  CASE WHEN length(`CONTACT`) > 0 THEN `CONTACT` || ' (' || `TO` || ')' ELSE `TO` END AS `TXTTO`,
  `MESSAGE`, `BATCH`, CASE WHEN `CODING` = 1 THEN 'GSM7' ELSE 'UTF16' END AS `TXTCODING`,
  `SIZE` || ' char(s)' AS `TXTSIZE`, `CODING`, `SCHEDULEDTIME`, `SIZE`
  FROM tblSchedule;

DROP VIEW IF EXISTS vwi;
CREATE VIEW vwi AS SELECT `PKID`, `TO`, `FROM`, `TO` AS `TXTTO`,
  CASE WHEN length(`CONTACT`) > 0 THEN `CONTACT` || ' (' || `FROM` || ')' ELSE `FROM` END AS `TXTFROM`,
  `MESSAGE`, CASE WHEN `CODING` = 1 THEN 'GSM7' ELSE 'UTF16' END AS `TXTCODING`,
  `SIZE` || ' char(s)' AS `TXTSIZE`, `ISNEW`, `CODING`, `RECEIVEDTIME`, `SIZE`
  FROM tblInbox;

DROP VIEW IF EXISTS vwsi;
CREATE VIEW vwsi AS SELECT s.`PKID` AS `PKID`, s.`TO` AS `TO`, s.`FROM` AS `FROM`, s.`FROM` AS `TXTFROM`,
  CASE WHEN length(s.`CONTACT`) > 0 THEN s.`CONTACT` || ' (' || s.`TO` || ')' ELSE s.`TO` END AS `TXTTO`,
  s.`MESSAGE` AS `MESSAGE`, st.`STATUS` AS `STATUS`, s.`BATCH` AS `BATCH`,
  CASE WHEN s.`CODING` = 1 THEN 'GSM7' ELSE 'UTF16' END AS `TXTCODING`,
  s.`SIZE` || ' char(s)' AS `TXTSIZE`, s.`CODING` AS `CODING`, s.`STATUSTIME` AS `STATUSTIME`,
  s.`SENTTIME` AS `SENTTIME`, s.`SIZE` AS `SIZE`
  FROM tblSentItems s LEFT JOIN tblSentStatus st ON st.`pkId` = s.`fkStatusId`;

DROP VIEW IF EXISTS vwd;
CREATE VIEW vwd AS SELECT `PKID`, `TO`, `FROM`, `FROM` AS `TXTFROM`,
  CASE WHEN length(`CONTACT`) > 0 THEN `CONTACT` || ' (' || `TO` || ')' ELSE `TO` END AS `TXTTO`,
  `MESSAGE`, `BATCH`, CASE WHEN `CODING` = 1 THEN 'GSM7' ELSE 'UTF16' END AS `TXTCODING`,
  `SIZE` || ' char(s)' AS `TXTSIZE`, `ISNEW`, `CODING`, `CREATEDTIME`, `SIZE`
  FROM tblDraft;

DROP VIEW IF EXISTS vwo;
CREATE VIEW vwo AS SELECT `PKID`, `TO`, `FROM`, `FROM` AS `TXTFROM`,
  CASE WHEN length(`CONTACT`) > 0 THEN `CONTACT` || ' (' || `TO` || ')' ELSE `TO` END AS `TXTTO`,
  `MESSAGE`, `BATCH`, CASE WHEN `CODING` = 1 THEN 'GSM7' ELSE 'UTF16' END AS `TXTCODING`,
  `SIZE` || ' char(s)' AS `TXTSIZE`, `ISNEW`, `CODING`, `CREATEDTIME`, `SIZE`
  FROM tblOutbox;

DROP VIEW IF EXISTS vwdi;
CREATE VIEW vwdi AS SELECT `PKID`, `TO`, `FROM`, `FROM` AS `TXTFROM`,
  CASE WHEN length(`CONTACT`) > 0 THEN `CONTACT` || ' (' || `TO` || ')' ELSE `TO` END AS `TXTTO`,
  `MESSAGE`, CASE WHEN `CODING` = 1 THEN 'GSM7' ELSE 'UTF16' END AS `TXTCODING`,
  `SIZE` || ' char(s)' AS `TXTSIZE`,
  CASE `ORIGIN` WHEN 1 THEN translate('TV_INBOX') WHEN 2 THEN translate('TV_DRAFTS')
                WHEN 3 THEN translate('TV_OUTBOX') WHEN 4 THEN translate('TV_SENT_ITEMS')
                WHEN 5 THEN translate('TV_SCHEDULE') ELSE NULL END AS `ORIGINTXT`,
  `CODING`, `SIZE`, `DELETEDTIME`, `ORIGIN`
  FROM tblDeletedItems;

-- Counters of the folder tree.
DROP VIEW IF EXISTS VWMESSAGING;
CREATE VIEW VWMESSAGING AS
  SELECT 1 AS ID, translate('TV_INBOX') AS NAME, count(*) AS TOTAL FROM tblInbox
  UNION SELECT 2, translate('TV_SENT_ITEMS'), count(*) FROM tblSentItems
  UNION SELECT 3, translate('TV_TEMPLATES'), count(*) FROM tblTemplates
  UNION SELECT 4, translate('TV_DRAFTS'), count(*) FROM tblDraft
  UNION SELECT 5, translate('TV_OUTBOX'), count(*) FROM tblOutbox
  UNION SELECT 6, translate('TV_DELETED_ITEMS'), count(*) FROM tblDeletedItems
  UNION SELECT 7, translate('TV_SCHEDULE'), count(*) FROM tblSchedule;

DROP VIEW IF EXISTS VWPHONEBOOK;
CREATE VIEW VWPHONEBOOK AS
  SELECT 8 AS ID, translate('TV_CONTACTS') AS NAME, count(*) AS TOTAL FROM tblContact
  UNION SELECT 9, translate('TV_GROUPS'), count(*) FROM tblGroup;

-- Sent: every sent message; Delivered: those submitted, sent or delivered.
DROP VIEW IF EXISTS VW_SI_COUNTER;
CREATE VIEW VW_SI_COUNTER AS
  SELECT 2 AS ID, `TOTAL` AS Sent, `MARKED` AS Delivered FROM tblFolderCounts WHERE `ID` = 2;

-- Inbox, Sent Items and the Outbox show their kept counts; the other folders
-- have a row only while they hold a row, which one look at the table tells.
DROP VIEW IF EXISTS VWTREECOUNTER;
CREATE VIEW VWTREECOUNTER AS
  SELECT 1 AS ID, n > 0 AS BOLD,
         translate('TV_INBOX') || CASE WHEN n > 0 THEN '(' || n || ')' ELSE '' END AS LABEL
    FROM (SELECT `MARKED` AS n FROM tblFolderCounts WHERE `ID` = 1)
  UNION SELECT ID, Sent > Delivered,
         translate('TV_SENT_ITEMS') || CASE WHEN Sent > Delivered THEN '(' || Delivered || '/' || Sent || ')' ELSE '' END
    FROM VW_SI_COUNTER
  UNION SELECT 3, 0, translate('TV_TEMPLATES') WHERE EXISTS (SELECT 1 FROM tblTemplates)
  UNION SELECT 4, 0, translate('TV_DRAFTS') WHERE EXISTS (SELECT 1 FROM tblDraft)
  UNION SELECT 5, n > 0, translate('TV_OUTBOX') || CASE WHEN n > 0 THEN '(' || n || ')' ELSE '' END
    FROM (SELECT `TOTAL` AS n FROM tblFolderCounts WHERE `ID` = 5)
  UNION SELECT 6, 0, translate('TV_DELETED_ITEMS') WHERE EXISTS (SELECT 1 FROM tblDeletedItems)
  UNION SELECT 7, 0, translate('TV_SCHEDULE') WHERE EXISTS (SELECT 1 FROM tblSchedule);

-- Members of a group: contacts counted once per distinct value of the word
-- that holds the group's bit (GROUPS for groups 0 to 63, HGROUPS above), then
-- summed over the values that hold the bit. Each word is counted on its own
-- index alone; counted by pairs of both words, every contact was looked up in
-- the table for its second word.
DROP VIEW IF EXISTS VWGROUPS;
CREATE VIEW VWGROUPS AS
  SELECT g.`PKID` AS `PKID`, g.`Name` AS `Name`, COALESCE(sum(c.n), 0) AS `Members`,
         g.`Comment` AS `Comment`, g.`Created` AS `Created`, g.`IconId` AS ICONID
  FROM tblGroup g LEFT JOIN
       (SELECT 0 AS high, `GROUPS` AS bits, count(*) AS n FROM tblContact GROUP BY `GROUPS`
        UNION ALL SELECT 1, `HGROUPS`, count(*) FROM tblContact GROUP BY `HGROUPS`) c
    ON c.high = (g.`PKID` >= 64) AND c.bits & (1 << (g.`PKID` % 64))
  GROUP BY g.`PKID`
  ORDER BY sum(c.n);

CREATE VIEW IF NOT EXISTS VWPENDINGITEMS AS SELECT * FROM tblSentItems WHERE `fkStatusId` = 0;

-- Duplicates are rows with the same sender, recipient and text; the first
-- (lowest pkid) of each such triple is kept, every later copy is to be cleared.
DROP VIEW IF EXISTS vw_draft_duplicates_clear;
DROP VIEW IF EXISTS vw_draft_first_duplicate;
DROP VIEW IF EXISTS vw_draft_all_duplicates;
DROP VIEW IF EXISTS vw_draft_duplicates;
CREATE VIEW vw_draft_duplicates AS
  SELECT `FROM` AS `from`, `TO` AS `to`, `MESSAGE` AS `message` FROM tblDraft
  GROUP BY `FROM`, `TO`, `MESSAGE` HAVING count(*) > 1;
CREATE VIEW vw_draft_all_duplicates AS
  SELECT d.`PKID` AS pkid FROM tblDraft d JOIN vw_draft_duplicates v
    ON d.`FROM` IS v.`from` AND d.`TO` IS v.`to` AND d.`MESSAGE` IS v.`message`;
CREATE VIEW vw_draft_first_duplicate AS
  SELECT min(`PKID`) AS pkid FROM tblDraft
  GROUP BY `FROM`, `TO`, `MESSAGE` HAVING count(*) > 1;
CREATE VIEW vw_draft_duplicates_clear AS
  SELECT pkid FROM vw_draft_all_duplicates
  WHERE pkid NOT IN (SELECT pkid FROM vw_draft_first_duplicate);

DROP VIEW IF EXISTS vw_out_duplicates_clear;
DROP VIEW IF EXISTS vw_out_first_duplicate;
DROP VIEW IF EXISTS vw_out_all_duplicates;
DROP VIEW IF EXISTS vw_out_duplicates;
CREATE VIEW vw_out_duplicates AS
  SELECT `FROM` AS `from`, `TO` AS `to`, `MESSAGE` AS `message` FROM tblOutbox
  GROUP BY `FROM`, `TO`, `MESSAGE` HAVING count(*) > 1;
CREATE VIEW vw_out_all_duplicates AS
  SELECT o.`PKID` AS pkid FROM tblOutbox o JOIN vw_out_duplicates v
    ON o.`FROM` IS v.`from` AND o.`TO` IS v.`to` AND o.`MESSAGE` IS v.`message`;
CREATE VIEW vw_out_first_duplicate AS
  SELECT min(`PKID`) AS pkid FROM tblOutbox
  GROUP BY `FROM`, `TO`, `MESSAGE` HAVING count(*) > 1;
CREATE VIEW vw_out_duplicates_clear AS
  SELECT pkid FROM vw_out_all_duplicates
  WHERE pkid NOT IN (SELECT pkid FROM vw_out_first_duplicate);

-- A birth date of 0 or -693594 means "no date".
DROP TRIGGER IF EXISTS trg_cts_ai;
CREATE TRIGGER trg_cts_ai AFTER INSERT ON tblContact FOR EACH ROW
  WHEN NEW.birthdate = -693594 OR NEW.birthdate = 0
BEGIN
  UPDATE tblContact SET birthdate = NULL WHERE pkid = NEW.pkid;
END;

-- Group ids are the membership bits 0 to 127: at most 128 groups, and a new
-- group takes the lowest free id.
CREATE TRIGGER IF NOT EXISTS trg_grp_bin BEFORE INSERT ON tblGroup
  WHEN (SELECT count(*) FROM tblGroup) > 127
BEGIN
  SELECT RAISE(ABORT, 'Maximum number of groups reached!');
END;

CREATE TRIGGER IF NOT EXISTS TRG_GRP_BINS AFTER INSERT ON tblGroup
BEGIN
  UPDATE tblGroup SET pkid = (
      SELECT min(id) FROM (
        SELECT max(pkid) AS id FROM tblGroup
        UNION ALL
        SELECT g.pkid - 1 FROM tblGroup g
        WHERE g.pkid > 0 AND NOT EXISTS (SELECT 1 FROM tblGroup f WHERE f.pkid = g.pkid - 1)))
    WHERE pkid = NEW.pkid;
END;

-- A deleted group leaves no member bits behind, so a group that reuses its id starts empty.
DROP TRIGGER IF EXISTS TRG_GRP_ADEL;
CREATE TRIGGER TRG_GRP_ADEL AFTER DELETE ON tblGroup FOR EACH ROW
BEGIN
  UPDATE tblContact SET hgroups = hgroups & ~(1 << (OLD.pkid % 64))
    WHERE OLD.pkid > 63 AND hgroups & (1 << (OLD.pkid % 64));
  UPDATE tblContact SET groups = groups & ~(1 << OLD.pkid)
    WHERE OLD.pkid < 64 AND groups & (1 << OLD.pkid);
END;

END TRANSACTION;

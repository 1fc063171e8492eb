// Dates as people type them and as GEDCOM files hold them: one reader that understands both, the GEDCOM
// 5.5.1 form of a date text, and sorting by date. Texts are never rewritten here; they are only read.
// Numbers that order dates are date keys, year * 10000 + month * 100 + day in the Gregorian calendar with
// astronomical years (1 B.C. is year 0, 44 B.C. is -43), so that keys compare as the dates do. Reading a
// date is one pass over its text making a few small objects, cheap enough for every person of a large tree
// without a cache.
// Owns: MONTH_CODES, MONTH_NAMES, MONTH_DAYS, ENGLISH_MONTHS, HEBREW_MONTHS, FRENCH_MONTHS, DATE_CALENDARS,
// GREGORIAN_CALENDAR, DATE_KEYWORDS, DATE_KINDS, APPROXIMATE_YEARS, DATE_JOIN_WORDS, ORDINAL_SUFFIXES,
// DATE_DECORATIONS, NO_DATE_PARTS, DATE_TEXT_LIMIT, dateTokenPool.

const MONTH_CODES = ['JAN', 'FEB', 'MAR', 'APR', 'MAY', 'JUN', 'JUL', 'AUG', 'SEP', 'OCT', 'NOV', 'DEC'];
const MONTH_NAMES = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September',
  'October', 'November', 'December'];
const MONTH_DAYS = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

// Month words, upper case, to month numbers: GEDCOM codes, English names and "Sept".
const ENGLISH_MONTHS = new Map([
  ...MONTH_CODES.map((code, i) => [code, i + 1]),
  ...MONTH_NAMES.map((name, i) => [name.toUpperCase(), i + 1]),
  ['SEPT', 9],
]);
const HEBREW_MONTHS = new Map(['TSH', 'CSH', 'KSL', 'TVT', 'SHV', 'ADR', 'ADS', 'NSN', 'IYR', 'SVN', 'TMZ',
  'AAV', 'ELL'].map((code, i) => [code, i + 1]));
const FRENCH_MONTHS = new Map(['VEND', 'BRUM', 'FRIM', 'NIVO', 'PLUV', 'VENT', 'GERM', 'FLOR', 'PRAI', 'MESS',
  'THER', 'FRUC', 'COMP'].map((code, i) => [code, i + 1]));

// The calendars a GEDCOM escape names. The Hebrew and French republican calendars are read for their year
// only: `offset` is added to their year to give the Gregorian year in which it begins, and their range is
// that year and the next (rough, but it always holds the date).
const GREGORIAN_CALENDAR = { name: 'gregorian', escape: '@#DGREGORIAN@', months: ENGLISH_MONTHS, codes: MONTH_CODES };
const DATE_CALENDARS = new Map([
  ['@#DGREGORIAN@', GREGORIAN_CALENDAR],
  ['@#DJULIAN@', { name: 'julian', escape: '@#DJULIAN@', months: ENGLISH_MONTHS, codes: MONTH_CODES }],
  ['@#DHEBREW@', { name: 'hebrew', escape: '@#DHEBREW@', months: HEBREW_MONTHS, codes: [...HEBREW_MONTHS.keys()],
    offset: -3761 }],
  ['@#DFRENCH R@', { name: 'french', escape: '@#DFRENCH R@', months: FRENCH_MONTHS,
    codes: [...FRENCH_MONTHS.keys()], offset: 1791 }],
]);

// Words of date texts, upper case, to the GEDCOM keyword they stand for (typed forms included).
const DATE_KEYWORDS = new Map([
  ['ABT', 'ABT'], ['ABOUT', 'ABT'], ['C', 'ABT'], ['CA', 'ABT'], ['CIRCA', 'ABT'], ['APPROX', 'ABT'],
  ['APPROXIMATELY', 'ABT'], ['AROUND', 'ABT'], ['CAL', 'CAL'], ['CALC', 'CAL'], ['CALCULATED', 'CAL'],
  ['EST', 'EST'], ['ESTIMATED', 'EST'], ['BEF', 'BEF'], ['BEFORE', 'BEF'], ['AFT', 'AFT'], ['AFTER', 'AFT'],
  ['BET', 'BET'], ['BETWEEN', 'BET'], ['BTW', 'BET'], ['BTWN', 'BET'], ['FROM', 'FROM'], ['TO', 'TO'],
  ['UNTIL', 'TO'], ['TILL', 'TO'], ['INT', 'INT'], ['INTERPRETED', 'INT'], ['AND', 'AND'], ['OF', 'OF'],
]);

// The kind of date each leading keyword makes ('' is a date without one).
const DATE_KINDS = { '': 'exact', ABT: 'about', CAL: 'about', EST: 'about', BEF: 'before', AFT: 'after',
  BET: 'between', FROM: 'period', TO: 'period', INT: 'interpreted' };

// How many years on each side an approximate date's range reaches: a calculated date comes from other facts
// (an age at death), about and estimated ones are guesses.
const APPROXIMATE_YEARS = { ABT: 5, EST: 5, CAL: 1 };

// The keyword that starts the second date of a range ("BET 1850 AND 1860", "FROM 1900 TO 1910").
const DATE_JOIN_WORDS = { BET: 'AND', FROM: 'TO' };

const ORDINAL_SUFFIXES = new Set(['ST', 'ND', 'RD', 'TH']);

// Marks between the words and numbers of a written-out date that carry no meaning ("12-Mar-1948",
// "March 12, 1948", "12. March 1948").
const DATE_DECORATIONS = new Set([',', '.', '-', '/']);

const NO_DATE_PARTS = [];

// Longer texts are not read as dates (a date written out in words stays well below), which bounds the work
// of one reading and the token pool.
const DATE_TEXT_LIMIT = 120;

const dateTokenPool = [];

function isDateBlank(c) {
  return c === 32 || (c >= 9 && c <= 13) || c === 0xa0 || c === 0x1680 || (c >= 0x2000 && c <= 0x200a) ||
    c === 0x2028 || c === 0x2029 || c === 0x202f || c === 0x205f || c === 0x3000 || c === 0xfeff;
}

function isDateDash(c) {
  return c === 45 || (c >= 0x2010 && c <= 0x2015) || c === 0x2212;
}

function isDateDigit(c) {
  return c >= 48 && c <= 57;
}

// ASCII letters, and every character from U+00C0 on that is not a blank or a dash ("März", "Août").
function isDateLetter(c) {
  return (c >= 65 && c <= 90) || (c >= 97 && c <= 122) || (c >= 0xc0 && !isDateBlank(c) && !isDateDash(c));
}

// A pattern search: far quicker than a loop over a text of megabytes (a note pasted into a date field).
function hasDateDigit(text) {
  return /[0-9]/.test(text);
}

// Appends a token to the list, taking its object from the pool; all tokens have the same fields.
function pushDateToken(tokens, type, raw, spaced) {
  let token = dateTokenPool[tokens.length];
  if (!token) {
    token = { type: '', text: '', raw: '', value: 0, ordinal: false, dotted: false, spaced: false };
    dateTokenPool.push(token);
  }
  token.type = type;
  token.text = token.raw = raw;
  token.value = 0;
  token.ordinal = token.dotted = false;
  token.spaced = spaced;
  tokens.push(token);
  return token;
}

// The tokens of a date text, in one pass: 'number' (with its value, and `ordinal` for "12th"), 'word' (text
// upper case, raw as typed, `dotted` when a dot follows: "Mar.", "B.C."), 'escape' ("@#D…@", upper case)
// and 'mark', any other character (every dash is '-'); `spaced` tells whether a blank came before. The
// token objects are reused by the next reading (a tree-health check reads every date of the tree), so they
// never outlive the reading that made them.
function dateTokens(text) {
  const tokens = [];
  let spaced = false;
  for (let i = 0; i < text.length;) {
    const c = text.charCodeAt(i);
    if (isDateBlank(c)) {
      spaced = true;
      i++;
      continue;
    }
    let j = i + 1;
    if (isDateDigit(c)) {
      while (j < text.length && isDateDigit(text.charCodeAt(j))) j++;
      const token = pushDateToken(tokens, 'number', text.slice(i, j), spaced);
      token.value = Number(token.text);
      if (j + 2 <= text.length && !isDateLetter(text.charCodeAt(j + 2)) &&
          ORDINAL_SUFFIXES.has(text.slice(j, j + 2).toUpperCase())) {
        token.ordinal = true;
        j += 2;
      }
    } else if (isDateLetter(c)) {
      while (j < text.length && isDateLetter(text.charCodeAt(j))) j++;
      const token = pushDateToken(tokens, 'word', text.slice(i, j), spaced);
      token.text = token.raw.toUpperCase();
      if (text.charCodeAt(j) === 46) token.dotted = ++j > 0;
    } else if (c === 64 && text.indexOf('@', j) > 0) {
      j = text.indexOf('@', j) + 1;
      const token = pushDateToken(tokens, 'escape', text.slice(i, j), spaced);
      token.text = token.raw.toUpperCase();
    } else {
      pushDateToken(tokens, 'mark', isDateDash(c) ? '-' : text[i], spaced);
    }
    spaced = false;
    i = j;
  }
  return tokens;
}

function isGregorianLeap(year) {
  return year % 4 === 0 && (year % 100 !== 0 || year % 400 === 0);
}

// Days in a month of a calendar; the Hebrew months are taken at their longest.
function calendarMonthDays(calendar, year, month) {
  if (calendar.name === 'hebrew') return 30;
  if (calendar.name === 'french') return month === 13 ? 6 : 30;
  if (month !== 2) return MONTH_DAYS[month - 1];
  const leap = calendar.name === 'julian' ? ((year % 4) + 4) % 4 === 0 : isGregorianLeap(year);
  return leap ? 29 : 28;
}

function dateKeyYear(key) {
  return Math.floor(key / 10000);
}

function dayBeforeKey(key) {
  const year = dateKeyYear(key), month = Math.floor((key - year * 10000) / 100);
  if (key % 100 !== 1) return key - 1;
  if (month > 1) return year * 10000 + (month - 1) * 100 + calendarMonthDays(GREGORIAN_CALENDAR, year, month - 1);
  return (year - 1) * 10000 + 1231;
}

function dayAfterKey(key) {
  const year = dateKeyYear(key), month = Math.floor((key - year * 10000) / 100);
  if (key % 100 < calendarMonthDays(GREGORIAN_CALENDAR, year, month)) return key + 1;
  return month < 12 ? year * 10000 + (month + 1) * 100 + 1 : (year + 1) * 10000 + 101;
}

// The Julian day number of a date of the Julian calendar, and the Gregorian date key of a day number
// (the usual integer conversions, with floored divisions so that they hold before year 1 too).
function julianCalendarDay(year, month, day) {
  const a = Math.floor((14 - month) / 12), y = year + 4800 - a, m = month + 12 * a - 3;
  return day + Math.floor((153 * m + 2) / 5) + 365 * y + Math.floor(y / 4) - 32083;
}

function dateKeyOfDay(n) {
  const a = n + 32044, b = Math.floor((4 * a + 3) / 146097), c = a - Math.floor(146097 * b / 4);
  const d = Math.floor((4 * c + 3) / 1461), e = c - Math.floor(1461 * d / 4), m = Math.floor((5 * e + 2) / 153);
  const day = e - Math.floor((153 * m + 2) / 5) + 1, month = m + 3 - 12 * Math.floor(m / 10);
  return (100 * b + d - 4800 + Math.floor(m / 10)) * 10000 + month * 100 + day;
}

function calendarDateKey(calendar, year, month, day) {
  if (calendar.name === 'julian') return dateKeyOfDay(julianCalendarDay(year, month, day));
  return year * 10000 + month * 100 + day;
}

// The year a part counts in, astronomical: the later year of a dual year, B.C. years below 1.
function datePartYear(part) {
  const year = part.dual || part.year;
  return part.bc ? 1 - year : year;
}

function datePartYearText(part) {
  return part.yearText + (part.dualText ? '/' + part.dualText : '') + (part.bc ? ' B.C.' : '');
}

// Why `day` cannot be in `month` of the part's year, or null when it can.
function dayProblem(part, day, month) {
  if (day < 1) return 'there is no day 0.';
  const days = calendarMonthDays(part.calendar, datePartYear(part), month);
  if (day <= days) return null;
  if (part.calendar.codes !== MONTH_CODES) return 'this month has ' + days + ' days.';
  if (month !== 2) return MONTH_NAMES[month - 1] + ' has ' + days + ' days.';
  return day === 29 ? datePartYearText(part) + ' is not a leap year.' : 'February has 28 or 29 days.';
}

// Sets the part's year from a number token; returns why it cannot be a year, or null.
function setDateYear(part, token) {
  if (token.ordinal) return '';
  if (token.text.length > 4) return 'a year has at most four digits.';
  if (token.value === 0) return 'there is no year 0.';
  part.year = token.value;
  part.yearText = token.text;
  return null;
}

// A dual year such as 1731/32 (or 1731/1732): the second year must follow the first.
function setDualYear(part, first, second) {
  const problem = setDateYear(part, first);
  if (problem !== null) return problem;
  if (second.ordinal || part.bc || part.calendar.codes !== MONTH_CODES) return '';
  const follows = second.text.length === 2 ? second.value === (first.value + 1) % 100 :
    second.text.length === 4 && second.value === first.value + 1;
  if (!follows) return 'a dual year names two years in a row, like 1731/32.';
  part.dual = first.value + 1;
  part.dualText = second.text;
  return null;
}

function setDateMonth(part, token) {
  if (token.value < 1 || token.value > 12) return 'there is no month ' + token.value + '.';
  part.month = token.value;
  return null;
}

function setDateDay(part, token) {
  part.day = token.value;
  part.dayText = token.text;
}

// Reads the year that ends a written-out date at b; returns where it starts, or why there is none.
function wordDateYear(tokens, a, b, part) {
  const last = tokens[b - 1];
  if (b <= a || last.type !== 'number' || last.ordinal) {
    for (let i = a; i < b; i++) if (tokens[i].type === 'number' && tokens[i].text.length > 2) return '';
    return 'the year is missing.';
  }
  const before = tokens[b - 3];
  if (b - a >= 3 && tokens[b - 2].text === '/' && before.type === 'number' && before.text.length >= 3) {
    const problem = setDualYear(part, before, last);
    return problem === null ? b - 3 : problem;
  }
  const problem = setDateYear(part, last);
  return problem === null ? b - 1 : problem;
}

// A written-out date in tokens [a, b): "[day] month year", "month day year" or a year, with decorations and
// "of" between them ("12th of March, 1948"). A month followed by one or two digits alone ("March 12") lacks
// its year rather than being in the year 12. Returns why it is not a date, or null.
function wordDate(tokens, a, b, part) {
  const yearAt = wordDateYear(tokens, a, b, part);
  if (typeof yearAt === 'string') return yearAt;
  let monthToken = null, dayToken = null;
  for (let i = a; i < yearAt; i++) {
    const t = tokens[i];
    if ((t.type === 'mark' && DATE_DECORATIONS.has(t.text)) || (t.type === 'word' && t.text === 'OF')) continue;
    if (t.type === 'word' && !monthToken) monthToken = t;
    else if (t.type === 'number' && !dayToken && t.text.length <= 2) dayToken = t;
    else return '';
  }
  if (!monthToken) return '';
  const month = part.calendar.months.get(monthToken.text);
  if (!month) return DATE_KEYWORDS.has(monthToken.text) ? '' : monthToken.raw + ' is not a month.';
  if (!dayToken && part.yearText.length <= 2 && !part.bc && !part.dual) return 'the year is missing.';
  part.month = month;
  if (dayToken) setDateDay(part, dayToken);
  return null;
}

// A date in numbers, "15/08/1977", "1977-08-15", "08/1977", "1977-08", "1731/32" or a year. When both the
// day and the month could come first and give different dates, the part is ambiguous and holds both.
function numericDate(tokens, a, b, part) {
  const n = b - a, mark = n > 1 ? tokens[a + 1].text : '';
  if (n % 2 === 0 || n > 5) return '';
  for (let i = a; i < b; i++) {
    const t = tokens[i];
    if ((i - a) % 2 === 0 ? t.type !== 'number' || t.ordinal : t.type !== 'mark' || t.text !== mark) return '';
  }
  if (n === 1) return setDateYear(part, tokens[a]);
  if (part.bc || part.calendar.codes !== MONTH_CODES || (mark !== '/' && mark !== '-' && mark !== '.')) return '';
  const x = tokens[a], y = tokens[a + 2], z = tokens[a + 4];
  const longX = x.text.length >= 3, longY = y.text.length >= 3, longZ = n === 5 && z.text.length >= 3;
  if (n === 3 && longX && mark === '/') return setDualYear(part, x, y);
  if (n === 3 && longX && !longY) return setDateYear(part, x) ?? setDateMonth(part, y);
  if (n === 3 && !longX && longY) return setDateYear(part, y) ?? setDateMonth(part, x);
  if (n !== 5) return '';
  if (longX && !longY && !longZ) {
    const problem = setDateYear(part, x) ?? setDateMonth(part, y);
    if (problem === null) setDateDay(part, z);
    return problem;
  }
  if (longX || longY) return '';
  if (!longZ) return 'write the year in full.';
  return setDateYear(part, z) ?? dayMonthOrder(part, x, y);
}

function isMonthNumber(token) {
  return token.value >= 1 && token.value <= 12;
}

// Day and month of "x/y/year" decided by their values.
function dayMonthOrder(part, x, y) {
  const dayFirst = isMonthNumber(y) && dayProblem(part, x.value, y.value) === null;
  const monthFirst = isMonthNumber(x) && dayProblem(part, y.value, x.value) === null;
  if (!dayFirst && !monthFirst) {
    if (isMonthNumber(y)) return dayProblem(part, x.value, y.value);
    if (isMonthNumber(x)) return dayProblem(part, y.value, x.value);
    if (x.value === y.value) return x.text + ' cannot be a month.';
    return 'neither ' + x.text + ' nor ' + y.text + ' can be a month.';
  }
  setDateDay(part, dayFirst ? x : y);
  part.month = dayFirst ? y.value : x.value;
  part.ambiguous = dayFirst && monthFirst && x.value !== y.value;
  return null;
}

// How many tokens at the end of [a, b) spell B.C. (BC, B.C., BCE, B.C.E.); 0 when none do.
function dateEraLength(tokens, a, b) {
  const last = dateWordAt(tokens, a, b - 1);
  if (last === 'BC' || last === 'BCE') return 1;
  if (last === 'C' && dateWordAt(tokens, a, b - 2) === 'B') return 2;
  return last === 'E' && dateWordAt(tokens, a, b - 2) === 'C' && dateWordAt(tokens, a, b - 3) === 'B' ? 3 : 0;
}

function dateWordAt(tokens, a, i) {
  return i >= a && tokens[i].type === 'word' ? tokens[i].text : '';
}

// One date of a date text, tokens [a, b): [calendar escape] date [B.C.]. Returns the part, {calendar,
// escape (written), day, dayText, month, year, yearText, dual, dualText, bc, ambiguous, earliest, latest}
// (0 or '' where not written; earliest and latest are date keys), or a text saying why it is not a date
// ('' when there is nothing more precise to say).
function datePart(tokens, a, b) {
  const part = { calendar: GREGORIAN_CALENDAR, escape: false, day: 0, dayText: '', month: 0, year: 0, yearText: '',
    dual: 0, dualText: '', bc: false, ambiguous: false, earliest: 0, latest: 0 };
  if (a < b && tokens[a].type === 'escape') {
    part.calendar = DATE_CALENDARS.get(tokens[a].text);
    if (!part.calendar) return tokens[a].raw + ' is not a calendar Kinloom reads.';
    part.escape = true;
    a++;
  }
  const era = dateEraLength(tokens, a, b);
  if (era && part.calendar.offset !== undefined) return '';
  part.bc = era > 0;
  b -= era;
  if (a >= b) return '';
  let written = false;
  for (let i = a; i < b && !written; i++) written = tokens[i].type === 'word';
  const problem = written ? wordDate(tokens, a, b, part) : numericDate(tokens, a, b, part);
  if (problem !== null) return problem;
  return part.dayText ? dayProblem(part, part.day, part.month) ?? datePartRange(part) : datePartRange(part);
}

// Sets the part's earliest and latest date keys; an ambiguous day and month cover both readings.
function datePartRange(part) {
  const year = datePartYear(part), calendar = part.calendar;
  if (calendar.offset !== undefined) {
    part.earliest = (year + calendar.offset) * 10000 + 101;
    part.latest = (year + calendar.offset + 1) * 10000 + 1231;
    return part;
  }
  const first = part.month || 1, last = part.month || 12;
  part.earliest = calendarDateKey(calendar, year, first, part.day || 1);
  part.latest = calendarDateKey(calendar, year, last, part.day || calendarMonthDays(calendar, year, last));
  if (part.ambiguous) {
    const other = calendarDateKey(calendar, year, part.day, part.month);
    part.earliest = Math.min(part.earliest, other);
    part.latest = Math.max(part.latest, other);
  }
  return part;
}

function dateReadingOf(kind, qualifier, parts, phrase, problem) {
  return { kind, qualifier, parts, phrase, problem };
}

function invalidDateReading(problem) {
  return dateReadingOf('invalid', '', NO_DATE_PARTS, null, problem);
}

function isDateJoin(tokens, k, start, qualifier) {
  const t = tokens[k], word = DATE_JOIN_WORDS[qualifier];
  if (t.type === 'word') return word !== undefined && DATE_KEYWORDS.get(t.text) === word;
  if (t.text === '&') return qualifier === 'BET';
  if (t.text !== '-' || k === start || k === tokens.length - 1) return false;
  const before = tokens[k - 1], after = tokens[k + 1];
  return t.spaced || after.spaced || (k === start + 1 && k === tokens.length - 2 && before.type === 'number' &&
    after.type === 'number' && before.text.length >= 3 && after.text.length >= 3);
}

// Where the second date of a range starts: after AND (or &) for BET, after TO (UNTIL, TILL) for FROM, and
// after a dash between two dates (with a blank beside it, or between two years: "1850-1860") for all three,
// a date without a keyword then being BET; -1 when there is no second date.
function dateJoinAt(tokens, start, qualifier) {
  if (qualifier !== '' && qualifier !== 'BET' && qualifier !== 'FROM') return -1;
  for (let k = start; k < tokens.length; k++) if (isDateJoin(tokens, k, start, qualifier)) return k;
  return -1;
}

// The reading of a trimmed, non-empty text: {kind, qualifier, parts, phrase, problem}. A text in parentheses
// is a date phrase; a text without any digit is a remark, kind 'phrase' without a GEDCOM form (`phrase` is
// then null); otherwise it is [keyword] date [joining word date] [(phrase)], or 'invalid' with the problem
// ('' when there is nothing more precise to say than that Kinloom cannot read it).
function dateReading(text) {
  const open = text.indexOf('(');
  if (open === 0 && text.endsWith(')')) {
    const inner = text.slice(1, -1);
    if (!inner.trim()) return dateReadingOf('empty', '', NO_DATE_PARTS, '', '');
    return dateReadingOf('phrase', '', NO_DATE_PARTS, inner, '');
  }
  if (!hasDateDigit(text)) return dateReadingOf('phrase', '', NO_DATE_PARTS, null, '');
  if (open === 0 || (open > 0 && !text.endsWith(')')) || (open < 0 ? text.length : open) > DATE_TEXT_LIMIT) {
    return invalidDateReading('');
  }
  const tokens = dateTokens(open > 0 ? text.slice(0, open) : text);
  const keyword = tokens.length && tokens[0].type === 'word' ? DATE_KEYWORDS.get(tokens[0].text) : undefined;
  let qualifier = keyword !== undefined && DATE_KINDS[keyword] ? keyword : '';
  const phrase = open > 0 ? text.slice(open + 1, -1) : null;
  if (phrase !== null && qualifier !== 'INT') return invalidDateReading('');
  const start = qualifier ? 1 : 0, join = dateJoinAt(tokens, start, qualifier);
  if ((qualifier === 'BET' && join < 0) || (join >= 0 && join === tokens.length - 1)) {
    return invalidDateReading('the second date is missing.');
  }
  if (join >= 0 && qualifier === '') qualifier = 'BET';
  const parts = join < 0 ? [datePart(tokens, start, tokens.length)] :
    [datePart(tokens, start, join), datePart(tokens, join + 1, tokens.length)];
  for (const part of parts) if (typeof part === 'string') return invalidDateReading(part);
  if (parts.length === 2 && parts[0].earliest > parts[1].latest) {
    return invalidDateReading('the first date is after the second.');
  }
  return dateReadingOf(DATE_KINDS[qualifier], qualifier, parts, phrase, '');
}

// Text for a GEDCOM date phrase: parentheses become brackets so that they cannot end the phrase early, and
// control characters (line breaks) blanks, which a GEDCOM line cannot hold.
function datePhraseText(text) {
  return text.replace(/[()\u0000-\u001f\u007f]/g, c => (c === '(' ? '[' : c === ')' ? ']' : ' '));
}

// A part in GEDCOM form. `written` keeps the day and year digits as typed (a leading zero is valid GEDCOM), to
// tell whether a text already is this form; otherwise they are plain numbers.
function datePartGedcom(part, written) {
  let text = part.escape ? part.calendar.escape + ' ' : '';
  if (part.dayText) text += (written ? part.dayText : String(part.day)) + ' ';
  if (part.month) text += part.calendar.codes[part.month - 1] + ' ';
  text += written ? part.yearText : String(part.year);
  if (part.dualText) text += '/' + String(part.dual % 100).padStart(2, '0');
  return part.bc ? text + ' B.C.' : text;
}

// The GEDCOM form of a reading, '' when it has none (not a date, a day and month in doubt, a remark, an
// interpreted date without its phrase).
function dateReadingGedcom(reading, written) {
  const [first, second] = reading.parts;
  if (reading.kind === 'phrase') return reading.phrase === null ? '' : '(' + datePhraseText(reading.phrase) + ')';
  if (!first || first.ambiguous || (second && second.ambiguous)) return '';
  const one = datePartGedcom(first, written), two = second ? datePartGedcom(second, written) : '';
  switch (reading.qualifier) {
    case '': return one;
    case 'BET': return 'BET ' + one + ' AND ' + two;
    case 'FROM': return second ? 'FROM ' + one + ' TO ' + two : 'FROM ' + one;
    case 'INT': return reading.phrase?.trim() ? 'INT ' + one + ' (' + datePhraseText(reading.phrase) + ')' : '';
    default: return reading.qualifier + ' ' + one;
  }
}

// Earliest, latest and sort key of a reading with dates. Approximate dates widen by whole years; BEF and
// AFT are open on one side and sort just before or after their date; a period open at one end reaches
// without limit.
function setDateRange(record, reading) {
  const [first, second] = reading.parts, qualifier = reading.qualifier;
  let earliest = first.earliest, latest = second ? second.latest : first.latest, sortKey = first.earliest;
  if (APPROXIMATE_YEARS[qualifier]) {
    earliest = (dateKeyYear(first.earliest) - APPROXIMATE_YEARS[qualifier]) * 10000 + 101;
    latest = (dateKeyYear(first.latest) + APPROXIMATE_YEARS[qualifier]) * 10000 + 1231;
  } else if (qualifier === 'BEF') {
    earliest = -Infinity;
    latest = sortKey = dayBeforeKey(first.earliest);
  } else if (qualifier === 'AFT') {
    earliest = sortKey = dayAfterKey(first.latest);
    latest = Infinity;
  } else if (qualifier === 'TO') {
    earliest = -Infinity;
  } else if (qualifier === 'FROM' && !second) {
    latest = Infinity;
  }
  record.earliest = earliest;
  record.latest = latest;
  record.sortKey = sortKey;
  record.year = dateKeyYear(first.earliest);
  record.endYear = second ? dateKeyYear(second.earliest) : null;
  record.calendar = first.calendar.name;
  record.ambiguous = first.ambiguous || (second !== undefined && second.ambiguous);
}

// The problem of a text that is not a date, as the user is told it.
function dateProblemText(text, reason) {
  const blanks = text.replace(/\s+/g, ' '), shown = blanks.length <= 40 ? blanks : 'This text';
  return reason ? shown + ' is not a date: ' + reason : shown + ' is not a date Kinloom can read.';
}

// Reads a date text, typed or from GEDCOM, and never throws. The record:
//   kind       'exact', 'about' (ABT, CAL, EST), 'before', 'after', 'between', 'period' (FROM, TO, FROM … TO),
//              'interpreted' (INT), 'phrase' (a GEDCOM date phrase, or a remark without digits such as
//              "unknown"), 'empty' (also for null and anything not a string) or 'invalid'
//   qualifier  the GEDCOM keyword the text stands for ('' for none); "1850-1860" is BET
//   calendar   'gregorian', 'julian', 'hebrew' or 'french', '' without a date
//   earliest, latest   date keys bounding the date (-Infinity / Infinity when open), null without a date
//   sortKey    the date key it sorts at, null without a date
//   year, endYear      the (Gregorian) year of the first date and of the second (BET, FROM … TO), or null
//   ambiguous  true when the day and month of a numeric date could be read either way (05/08/1977); the
//              range then covers both readings
//   isGedcom   the trimmed text is already a valid GEDCOM 5.5.1 date
//   phrase     the text of a date phrase (without its parentheses), of a remark or of the phrase of INT, else ''
//   problem    why the text is not a date, a sentence for the user; '' unless kind is 'invalid'
// Keys are Gregorian: a Julian date is converted, a Hebrew or French republican one covers the two Gregorian
// years its year touches. The 35-character limit of the standard is not applied: a longer phrase is kept.
function readDate(text) {
  const record = { kind: 'empty', qualifier: '', calendar: '', earliest: null, latest: null, sortKey: null,
    year: null, endYear: null, ambiguous: false, isGedcom: false, phrase: '', problem: '' };
  const trimmed = typeof text === 'string' ? text.trim() : '';
  if (!trimmed) return record;
  const reading = dateReading(trimmed);
  record.kind = reading.kind;
  record.qualifier = reading.qualifier;
  record.phrase = reading.phrase ?? (reading.kind === 'phrase' ? trimmed : '');
  if (reading.kind === 'invalid') record.problem = dateProblemText(trimmed, reading.problem);
  if (reading.parts.length) setDateRange(record, reading);
  record.isGedcom = reading.kind !== 'invalid' && dateReadingGedcom(reading, true) === trimmed;
  return record;
}

// The date text as a GEDCOM 5.5.1 date: the trimmed text when it already is one, its GEDCOM form when the
// meaning is clear ("abt 2015" → "ABT 2015", "1977-08-15" → "15 AUG 1977"), else a date phrase holding the
// text, so that an export never holds an invalid date. Empty, blank or not a string: ''.
function gedcomDate(text) {
  const trimmed = typeof text === 'string' ? text.trim() : '';
  if (!trimmed) return '';
  const reading = dateReading(trimmed);
  if (reading.kind === 'empty') return '';
  if (reading.kind === 'invalid') return '(' + datePhraseText(trimmed) + ')';
  const written = dateReadingGedcom(reading, true);
  if (written === trimmed) return trimmed;
  return dateReadingGedcom(reading, false) || '(' + datePhraseText(trimmed) + ')';
}

// Orders two readDate records: by sort key, a narrower date first when two start together; records without
// a date after all dated ones. 0 leaves the order to a stable sort.
function compareReadDates(a, b) {
  if (a.sortKey === null || b.sortKey === null) return (a.sortKey === null) - (b.sortKey === null);
  if (a.sortKey !== b.sortKey) return a.sortKey < b.sortKey ? -1 : 1;
  return a.latest < b.latest ? -1 : a.latest > b.latest ? 1 : 0;
}

// A new list of the items in date order, each item's date being dateOf(item) (the item itself by default).
// Stable: items of the same date, and undated items, which come last, keep their order. Each date is read
// once.
function sortByDate(items, dateOf = item => item) {
  const keyed = items.map((item, index) => ({ item, index, date: readDate(dateOf(item)) }));
  keyed.sort((a, b) => compareReadDates(a.date, b.date) || a.index - b.index);
  return keyed.map(entry => entry.item);
}

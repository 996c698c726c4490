/** A group of the table as it is written: each text beside its translation, so no key can be
 * missing from one language. */
export interface TextPairs {
  [part: string]: TextPairs | readonly [english: string, german: string];
}

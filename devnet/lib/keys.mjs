// Deterministic demo keys of the local chain: keccak256 of a fixed text. They guard nothing.
import { Wallet, keccak256, toUtf8Bytes } from 'ethers';

export function demoKey(label) {
  return keccak256(toUtf8Bytes(`dravolk-devnet/${label}`));
}

export function demoWallet(label) {
  const key = demoKey(label);
  return { label, key, address: new Wallet(key).address };
}

export const WALLET_COUNT = 20;

export function demoWallets(count = WALLET_COUNT) {
  return Array.from({ length: count }, (_, i) => demoWallet(`wallet/${i}`));
}
